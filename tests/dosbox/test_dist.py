#!/usr/bin/env python3
"""The release as a DOS user gets it (scripts/dist.py over build/dos/): the
ZIP holds the shipping files only and a README.TXT for DOS; the ZIP unpacked
runs in DOSBox; the floppy image runs in DOSBox mounted with imgmount and, in
QEMU, as FreeDOS's second floppy.

    python3 tests/dosbox/test_dist.py [Dist.test_zip_in_dosbox ...]
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import dosbox
import harness
import floppy
import machines

sys.path.insert(0, str(harness.REPO / "scripts"))
import dist  # noqa: E402

SAVED = b"Settings saved."
BANNER = b"ZIRN Engine Setup V2 - video mode configuration - release " + dist.version().encode()


class Dist(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="dist-"))
        cls.zip, cls.img = dist.build(harness.DOS_DIR, cls.tmp / "dist")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def unpacked(self):
        folder = Path(tempfile.mkdtemp(dir=self.tmp))
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(folder)
        return folder

    def floppy_copy(self):
        copy = Path(tempfile.mkdtemp(dir=self.tmp)) / self.img.name
        shutil.copyfile(self.img, copy)
        return copy

    def test_names_carry_the_version(self):
        self.assertEqual(self.zip.name, f"vmode-{dist.version()}.zip")
        self.assertEqual(self.img.name, f"vmode-{dist.version()}.img")

    def test_zip_holds_the_shipping_files_only(self):
        with zipfile.ZipFile(self.zip) as z:
            self.assertEqual(sorted(z.namelist()), sorted(dist.SHIPPED))
            for name in dist.PROGRAMS:
                self.assertEqual(z.read(name), (harness.DOS_DIR / name).read_bytes(), name)
            readme = z.read(dist.README)
        for name in dist.SHIPPED:
            self.assertRegex(name, r"^[A-Z0-9_]{1,8}\.[A-Z0-9]{1,3}$")  # 8.3
        self.assertTrue(readme.endswith(b"\r\n"))
        lines = readme[:-2].split(b"\r\n")
        for n, line in enumerate(lines, 1):
            self.assertNotIn(b"\n", line, f"README.TXT line {n}: a bare LF")
            self.assertNotIn(b"\r", line, f"README.TXT line {n}: a bare CR")
            self.assertTrue(all(32 <= c < 127 for c in line), f"README.TXT line {n}: not printable ASCII")
            self.assertLessEqual(len(line), 80, f"README.TXT line {n}")
        self.assertIn(BANNER, lines[0])

    def test_floppy_is_a_fat12_floppy_with_the_same_files(self):
        self.assertEqual(self.img.stat().st_size, 1440 * 1024)
        check = subprocess.run(["fsck.fat", "-n", str(self.img)], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual(self.img.read_bytes()[54:62], b"FAT12   ")  # the boot sector's file system type
        with zipfile.ZipFile(self.zip) as z:
            for name in dist.SHIPPED:
                self.assertEqual(floppy.read_file(self.img, name), z.read(name), name)
        self.assertEqual(sorted(floppy.listing(self.img, hidden=False)), sorted(dist.SHIPPED))

    def test_zip_in_dosbox(self):
        folder = self.unpacked()
        files = sorted(folder.iterdir())
        r = dosbox.run("MODESETU.COM", files=files, keys=["Down", "Enter"], cycles=30000)
        self.assertEqual(r.exit_code, 0)
        self.assertIn(SAVED, r.screen.text().encode())
        self.assertEqual(len(r.files["VMODE.CFG"]), 17)
        r = dosbox.run("VBEDETEC.COM", files=files)
        self.assertEqual(r.exit_code, 0)
        self.assertIn("VESA STRING    : VESA", r.screen.text())

    def test_floppy_in_dosbox(self):
        image = self.floppy_copy()
        r = dosbox.run("A:\\MODESETU.COM", floppy=image, keys=["Down", "Enter"], cycles=30000)
        self.assertEqual(r.exit_code, 0)
        self.assertIn(SAVED, r.screen.text().encode())
        self.assertEqual(len(floppy.read_file(image, "VMODE.CFG") or b""), 17)
        r = dosbox.run("A:\\VBEDETEC.COM", floppy=image)
        self.assertEqual(r.exit_code, 0)
        self.assertIn("VESA STRING    : VESA", r.screen.text())

    def test_floppy_as_freedos_second_floppy(self):
        import qemu
        image = self.floppy_copy()
        r = qemu.run("MODESETU.COM", disk=image, keys=["Down", "Enter"])
        self.assertEqual(r.exit_code, 0)
        self.assertIn(SAVED, r.screen.text().encode())
        self.assertEqual(len(r.files["VMODE.CFG"]), 17)
        self.assertEqual(sorted(set(r.files) - {"VMODE.CFG"}), sorted(dist.SHIPPED))


if __name__ == "__main__":
    sys.exit(machines.test_main(Dist, {"test_floppy_as_freedos_second_floppy": "qemu_std"}))
