#!/usr/bin/env python3
"""The release as a DOS user gets it (scripts/dist.py over build/dos/): the
ZIP holds the shipping files only, a README.TXT and a LICENSE.TXT for DOS;
the ZIP unpacked runs in DOSBox; the floppy image runs in DOSBox mounted
with imgmount and, in QEMU, as FreeDOS's second floppy; booted from, the
floppy says it is no system disk and a key boots the next device; two
builds of the same sources are the same bytes.

    python3 tests/dosbox/test_dist.py [Dist.test_zip_in_dosbox ...]
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path
from unittest import mock

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import dosbox
import harness
import floppy
import machines

sys.path.insert(0, str(harness.REPO / "scripts"))
import dist  # noqa: E402

SAVED = b"Settings saved."
# What a DOS user gets, named here rather than taken from dist.py, so that a
# file the script stops shipping shows.
SHIPPED = ("MODESETU.COM", "VBEDETEC.COM", "MODETEST.COM", "VCFG.DAT", "VBEDUMP.COM", "README.TXT", "LICENSE.TXT")
BANNER = b"ZIRN Engine Setup V2 - video mode configuration - release " + dist.version().encode()


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def root_entry_times(image):
    """NAME.EXT -> (year, month, day, hour, minute, second) of each file in
    the root directory of a 1.44 MB FAT12 image, as its directory entry
    says (the root directory: sectors 19 to 32)."""
    data = Path(image).read_bytes()[19 * 512:33 * 512]
    times = {}
    for at in range(0, len(data), 32):
        e = data[at:at + 32]
        if e[0] == 0:
            break
        if e[0] == 0xE5 or e[11] & 0x18:  # deleted, volume label, directory
            continue
        t, d = struct.unpack_from("<HH", e, 22)
        name = e[0:8].decode("ascii").rstrip() + "." + e[8:11].decode("ascii").rstrip()
        times[name] = (1980 + (d >> 9), (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63, 2 * (t & 31))
    return times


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
            self.assertEqual(sorted(z.namelist()), sorted(SHIPPED))
            for name in SHIPPED[:-2]:  # the programs and VCFG.DAT, as built
                self.assertEqual(z.read(name), (harness.DOS_DIR / name).read_bytes(), name)
            readme = z.read("README.TXT")
            licence = z.read("LICENSE.TXT")
        for name in SHIPPED:
            self.assertRegex(name, r"^[A-Z0-9_]{1,8}\.[A-Z0-9]{1,3}$")  # 8.3
        for name, text in (("README.TXT", readme), ("LICENSE.TXT", licence)):
            self.assertTrue(text.endswith(b"\r\n"), name)
            lines = text[:-2].split(b"\r\n")
            for n, line in enumerate(lines, 1):
                self.assertNotIn(b"\n", line, f"{name} line {n}: a bare LF")
                self.assertNotIn(b"\r", line, f"{name} line {n}: a bare CR")
                self.assertTrue(all(32 <= c < 127 for c in line), f"{name} line {n}: not printable ASCII")
                self.assertLessEqual(len(line), 80, f"{name} line {n}")
        self.assertIn(BANNER, readme.split(b"\r\n")[0])
        self.assertEqual(licence.replace(b"\r\n", b"\n"), (harness.REPO / "LICENSE").read_bytes())
        self.assertTrue(licence.startswith(b"MIT License\r\n"))

    def test_two_builds_are_the_same_bytes(self):
        # As `make dist` runs it, twice, more than FAT's two seconds apart
        # and in another time zone.
        outs = [self.tmp / "again-1", self.tmp / "again-2"]
        for n, out in enumerate(outs):
            if n:
                time.sleep(2.1)
            env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
            env["TZ"] = ("UTC", "Asia/Tokyo")[n]
            subprocess.run([sys.executable, str(harness.REPO / "scripts" / "dist.py"), str(harness.DOS_DIR), str(out)],
                           check=True, capture_output=True, env=env)
        for name in (self.zip.name, self.img.name):
            first, second = ((out / name).read_bytes() for out in outs)
            differ = [i for i in range(len(first)) if first[i] != second[i]] if len(first) == len(second) else "length"
            self.assertEqual(differ, [], f"{name}: bytes that differ")

    def test_floppy_is_a_fat12_floppy_with_the_same_files(self):
        self.assertEqual(self.img.stat().st_size, 1440 * 1024)
        check = subprocess.run(["fsck.fat", "-n", str(self.img)], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual(self.img.read_bytes()[54:62], b"FAT12   ")  # the boot sector's file system type
        with zipfile.ZipFile(self.zip) as z:
            for name in SHIPPED:
                self.assertEqual(floppy.read_file(self.img, name), z.read(name), name)
        self.assertEqual(sorted(floppy.listing(self.img, hidden=False)), sorted(SHIPPED))

    def test_every_file_dated_when_asked_and_made_again_the_same(self):
        """With SOURCE_DATE_EPOCH, every file in the ZIP and on the floppy
        carries that moment (UTC; FAT keeps even seconds), and a second
        build gives the same bytes."""
        stamp = 1_700_000_000  # 2023-11-14 22:13:20 UTC
        builds = []
        for n in range(2):
            with mock.patch.dict(os.environ, SOURCE_DATE_EPOCH=str(stamp)):
                builds.append(dist.build(harness.DOS_DIR, self.tmp / f"dated-{n}"))
        zip_path, img_path = builds[0]
        for first, again in zip(*builds):
            self.assertEqual(digest(first), digest(again), f"{first.name} made twice differs")
        when = time.gmtime(stamp)[:6]
        with zipfile.ZipFile(zip_path) as z:
            self.assertEqual({i.filename: i.date_time for i in z.infolist()}, {n: when for n in SHIPPED})
        self.assertEqual(root_entry_times(img_path), {n: when for n in SHIPPED})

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
        self.assertEqual(sorted(set(r.files) - {"VMODE.CFG"}), sorted(SHIPPED))

    def test_booting_from_the_floppy(self):
        # The release floppy as A:, and as the next boot device a disk whose
        # boot sector ends QEMU through the debug-exit port with 21h.
        import qemu
        scratch = Path(tempfile.mkdtemp(dir=self.tmp))
        image = self.floppy_copy()
        next_code = 0x21
        code = bytes([0xB0, next_code, 0xE6, int(qemu.DEBUG_EXIT_PORT, 16), 0xF4, 0xEB, 0xFE])  # mov al; out; hlt; jmp $
        disk = scratch / "next.img"
        disk.write_bytes(code + bytes(510 - len(code)) + b"\x55\xaa" + bytes(63 * 512))
        argv = ["qemu-system-i386", "-cpu", "486", "-m", str(qemu.MEMORY_MB), "-no-reboot", "-display", "none",
                "-boot", "order=ac", "-drive", f"file={image},format=raw,if=floppy,index=0,readonly=on",
                "-drive", f"file={disk},format=raw,if=ide,index=0",
                "-device", f"isa-debug-exit,iobase=0x{qemu.DEBUG_EXIT_PORT},iosize=0x04",
                "-qmp", f"unix:{scratch / 'qmp.sock'},server=on,wait=off"]
        shown = []

        def at_the_message(proc, deadline):
            vm = qemu.Machine(proc, scratch, deadline)
            try:
                vm.connect()
                while "not a system disk" not in vm.text_screen().text():
                    vm.pause(0.1)
                shown.append(vm.text_screen().text())
                vm.pause(0.5)  # no key yet: it waits
                shown.append(proc.poll())
                vm.command("send-key", keys=[{"type": "qcode", "data": "spc"}])
            except (qemu.QemuError, OSError):
                if proc.poll() is None:
                    raise
            finally:
                if vm.sock:
                    vm.sock.close()

        status, _ = harness.run_process(argv, scratch / "qemu.log", 60, "QEMU", "the release floppy booted",
                                       qemu.QemuError, while_running=at_the_message)
        self.assertTrue(shown, f"QEMU ended with status {status} and never showed the message")
        self.assertIsNone(shown[1], "QEMU went on before a key was typed")
        self.assertIn("This is not a system disk: the vmode programs on it run under DOS.", shown[0])
        self.assertIn("Press a key to boot from the next device.", shown[0])
        self.assertEqual(status, next_code << 1 | 1, "the next boot device did not start")


if __name__ == "__main__":
    sys.exit(machines.test_main(Dist, {"test_floppy_as_freedos_second_floppy": "qemu_std",
                                       "test_booting_from_the_floppy": "qemu_std"}))
