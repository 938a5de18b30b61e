#!/usr/bin/env python3
"""MODESETU.COM's save on real FAT file systems whose DOS may not tell the
truth: floppy images built with mtools, run in DOSBox (its own FAT driver,
imgmount) and on FreeDOS in QEMU, checked with `fsck.fat -n` afterwards.
Every case expects exit code 0, and either "Settings saved." with the 17 new
bytes in VMODE.CFG, or no message and VMODE.CFG as it was (or none); no
other file made, changed or removed.  A few cases exist on one emulator
only: DOSBox's host folder on a full tmpfs (as root), FreeDOS's write-
protected medium and its short memory.

VBEDUMP.COM's capture on the same disks: a whole VBECAP.BIN, the machine's
stored capture, or exit code 1 with one line that says why, the disk as it
was (an older VBECAP.BIN kept whole, no VBECAP.$$$ left).

    python3 tests/dosbox/test_file_faults.py [FileFaults.test_dosbox_full_disk_old_file ...]
"""

import os
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import dosbox
import harness
import floppy
import machines
import qemu
import vbecap

PROGRAM = "MODESETU.COM"
SAVED = "Settings saved."
# Enter at once saves the built-in mode 13h entry on every machine.
NEW_RECORD = struct.pack("<4iB", 0x13, 320, 200, 8, 0)
OLD_RECORD = struct.pack("<4iB", 0x105, 1024, 768, 8, 1)
ROOT_ENTRIES = 224  # of a 1.44 MB floppy
CLUSTER = 512


def free_bytes(image):
    """What mtools counts as free on `image`."""
    out = floppy.mtools("mdir", "-i", str(image), "::").stdout.decode()
    return int(out.strip().splitlines()[-1].split("bytes")[0].replace(" ", ""))


def read_only(image, name):
    out = floppy.mtools("mattrib", "-i", str(image), "::" + name).stdout.decode()
    return out[:8].find("R") >= 0


@dataclass
class Case:
    old: bytes = None  # VMODE.CFG before the run
    saved: bool = True  # what the run must end with
    free_clusters: int = None  # the disk filled up to leave this many clusters
    root_full: bool = False  # the root directory's entries all taken
    readonly: bool = False  # VMODE.CFG with the read-only attribute (mattrib +r)
    cfg_directory: bool = False  # VMODE.CFG is a directory
    user_files: dict = field(default_factory=dict)  # the user's own files, untouched
    user_dirs: tuple = ()
    dosbox_saved: bool = None  # DOSBox's FAT driver ends otherwise (None: as `saved`)
    program: str = PROGRAM  # the program run, with VCFG.DAT beside it
    name: str = "VMODE.CFG"  # the file it writes: `old`, `readonly` are about it


CASES = {
    # A full disk: the old file's own cluster takes the record; without one
    # there is no room, and DOS says so.
    "full_disk_old_file": Case(old=OLD_RECORD, free_clusters=0),
    "full_disk_no_file": Case(saved=False, free_clusters=0),
    # DOSBox's FAT driver does not cut a file by a write of nothing: the
    # record cannot replace a longer file there, which stays as it was.
    "full_disk_old_longer_file": Case(old=b"an older, longer vmode.cfg\r\n" * 40, free_clusters=0,
                                      dosbox_saved=False),
    "one_free_cluster_no_file": Case(free_clusters=1),
    "root_directory_full_no_file": Case(saved=False, root_full=True),
    "root_directory_full_old_file": Case(old=OLD_RECORD, root_full=True),
    "read_only_file": Case(old=OLD_RECORD, saved=False, readonly=True),
    "vmode_cfg_a_directory": Case(saved=False, cfg_directory=True),
    # The user's own files of the names a save through side files would use.
    "users_vmode_old_and_tmp": Case(old=OLD_RECORD, user_files={"VMODE.OLD": b"mine", "VMODE.$$$": b"also mine"}),
    "users_vmode_tmp_directory": Case(user_files={"VMODE.OLD": b"mine"}, user_dirs=("VMODE.$$$",)),
}


def build_image(path, case):
    """A 1.44 MB FAT12 floppy with the program, its picture and the case's files."""
    files = {case.program: harness.DOS_DIR / case.program, "VCFG.DAT": harness.DOS_DIR / "VCFG.DAT", **case.user_files}
    if case.old is not None:
        files[case.name] = case.old
    floppy.make_disk(path, files)
    for d in case.user_dirs + ((case.name,) if case.cfg_directory else ()):
        floppy.mtools("mmd", "-i", str(path), "::" + d)
    if case.readonly:
        floppy.mtools("mattrib", "-i", str(path), "+r", "::" + case.name)
    if case.root_full:
        used = len(floppy.listing(path))
        with tempfile.TemporaryDirectory() as tmp:
            names = []
            for i in range(ROOT_ENTRIES - used):
                names.append(Path(tmp) / f"E{i:03d}")
                names[-1].write_bytes(b"")
            floppy.mtools("mcopy", "-i", str(path), *map(str, names), "::")
    if case.free_clusters is not None:
        with tempfile.TemporaryDirectory() as tmp:
            fill = Path(tmp) / "FILL.BIN"
            fill.write_bytes(b"\xAA" * (free_bytes(path) - case.free_clusters * CLUSTER))
            floppy.mtools("mcopy", "-i", str(path), str(fill), "::FILL.BIN")
        assert free_bytes(path) == case.free_clusters * CLUSTER


class FileFaults(unittest.TestCase):
    def check(self, image, before, r, case, saved=None):
        saved = case.saved if saved is None else saved
        self.assertEqual(r.exit_code, 0)
        self.assertIn(r.exit_type, (0, None))  # None: FreeCOM does not tell it
        screen = r.screen.text()
        self.assertEqual(SAVED in screen, saved, screen)
        expected = dict(before)
        if saved:
            expected["VMODE.CFG"] = NEW_RECORD
        self.assertEqual(floppy.listing(image), expected)
        if case.readonly:
            self.assertTrue(read_only(image, "VMODE.CFG"), "the read-only attribute is gone")
        check = subprocess.run(["fsck.fat", "-n", str(image)], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def run_case(self, emulator, case):
        with tempfile.TemporaryDirectory(prefix="faults-") as tmp:
            image = Path(tmp) / "data.img"
            build_image(image, case)
            before = floppy.listing(image)
            if emulator == "dosbox":
                r = dosbox.run(PROGRAM, floppy=image, keys=["Enter"], cycles=20_000, clear_screen=True)
                saved = case.saved if case.dosbox_saved is None else case.dosbox_saved
            else:
                r = qemu.run(PROGRAM, disk=image, keys=["Enter"])
                saved = case.saved
            self.check(image, before, r, case, saved)

    # FreeDOS only: a write-protected medium, where DOS asks "(A)bort,
    # (I)gnore, (R)etry, (F)ail?" at each write that reaches the disk,
    # answered with F (the call fails), A (DOS ends the program there) or I
    # (DOS reports the write done and keeps the new bytes in its buffers, so
    # only a read-back from the medium finds the old record).
    # The program runs from a batch file on A:, which then runs FreeCOM's
    # BREAK: DOS's break checking, which the program turns off while it
    # runs, is back on, however DOS ended the program.
    def run_write_protected(self, key, old=OLD_RECORD):
        case = Case(old=old, saved=False)
        with tempfile.TemporaryDirectory(prefix="faults-") as tmp:
            image = Path(tmp) / "data.img"
            build_image(image, case)
            before, image_bytes = floppy.listing(image), image.read_bytes()
            prompts = []
            r = qemu.run("CALL A:\\THEN.BAT", disk=image, write_protected=True,
                         keys=["Enter", qemu.answer_every("(F)ail?", key, prompts)],
                         boot_files={"THEN.BAT": b"@echo off\r\n" + PROGRAM.encode() + b"\r\nBREAK\r\n"})
            self.assertGreater(len(prompts), 0, "DOS never asked")
            self.assertEqual(image.read_bytes(), image_bytes)
            self.assertNotIn(SAVED, r.screen.text())
            self.assertEqual(r.screen.text().splitlines()[-1], "BREAK is on")
            self.assertEqual(floppy.listing(image), before)
            return len(prompts), r.exit_code

    def test_qemu_write_protected_fail(self):
        self.assertEqual(self.run_write_protected("f")[1], 0)

    def test_qemu_write_protected_ignore(self):
        self.assertEqual(self.run_write_protected("i")[1], 0)

    # A shorter old file: DOS asks first in the disk reset that takes the
    # record to the disk before its new length.
    def test_qemu_write_protected_short_file_fail(self):
        self.assertEqual(self.run_write_protected("f", old=b"short")[1], 0)

    def test_qemu_write_protected_short_file_ignore(self):
        self.assertEqual(self.run_write_protected("i", old=b"short")[1], 0)

    def test_qemu_write_protected_abort(self):
        prompts, exit_code = self.run_write_protected("a")
        self.assertEqual(prompts, 1)  # DOS ends the program at the first
        self.assertEqual(exit_code, 0)

    # VBEDUMP.COM: a whole capture or none, and one line.
    def run_vbedump(self, emulator, case, said, write_protected=False, answer=None, machine=None):
        machine = machine or {"dosbox": "svga_s3", "qemu": "qemu_std"}[emulator]
        with tempfile.TemporaryDirectory(prefix="faults-") as tmp:
            image = Path(tmp) / "data.img"
            build_image(image, case)
            before, image_bytes = floppy.listing(image), image.read_bytes()
            if emulator == "dosbox":
                r = dosbox.run(case.program, floppy=image, machine=machine, cycles=30_000, clear_screen=True)
            else:
                prompts = []
                # Each prompt is answered by watching the screen: on a busy
                # machine a run with a few dozen of them takes more than the
                # usual minute.
                r = qemu.run(case.program, disk=image, machine=machine, write_protected=write_protected,
                             keys=[qemu.answer_every("(F)ail?", answer, prompts)] if answer else (),
                             timeout=150 if answer else 60)
                if answer:
                    self.assertGreater(len(prompts), 0, "DOS never asked")
            lines = [line for line in r.screen.text().splitlines() if line.startswith("VBECAP.BIN")]
            self.assertEqual(len(lines), 1, r.screen.text())
            self.assertRegex(lines[0], said)
            after = floppy.listing(image)
            if r.exit_code == 0:
                capture = (vbecap.CAPTURES / f"{machine}.vbecap").read_bytes()
                self.assertEqual(after.pop("VBECAP.BIN"), capture)
                before.pop("VBECAP.BIN", None)
            else:
                self.assertEqual(r.exit_code, 1)
            self.assertEqual(after, before)
            if write_protected:
                self.assertEqual(image.read_bytes(), image_bytes)
            check = subprocess.run(["fsck.fat", "-n", str(image)], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    # DOS asks once for each sector it cannot write: on qemu_lgpl_cirrus, whose
    # capture is the smallest (7 KB, 15 modes with a block), that is a few
    # dozen times, not a hundred.
    def test_qemu_vbedump_write_protected_fail(self):
        self.run_vbedump("qemu", Case(old=OLDER_CAPTURE, **VBEDUMP),
                         r"^VBECAP\.BIN not written: the disk is write-protected" + KEPT, write_protected=True, answer="f",
                         machine="qemu_lgpl_cirrus")

    def test_qemu_vbedump_write_protected_ignore(self):
        self.run_vbedump("qemu", Case(old=OLDER_CAPTURE, **VBEDUMP),
                         r"^VBECAP\.BIN not written: the disk did not take the writes" + KEPT, write_protected=True, answer="i",
                         machine="qemu_lgpl_cirrus")

    # Too little conventional memory: for the slots (the heap runs out), and
    # for the program's own 64 KiB (the start-up refuses).
    def test_qemu_low_memory(self):
        for paragraphs in (0, -1024):
            with self.subTest(paragraphs=paragraphs), tempfile.TemporaryDirectory(prefix="faults-") as tmp:
                image = Path(tmp) / "data.img"
                build_image(image, Case(old=OLD_RECORD))
                r = qemu.run(PROGRAM, disk=image, heap_paragraphs=paragraphs)
                self.assertEqual(r.exit_code, 203)
                self.assertRegex(r.screen.text(), r"Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.")
                self.assertEqual(floppy.listing(image)["VMODE.CFG"], OLD_RECORD)

    # DOSBox only: C: a host folder on a full file system (a 64 KiB tmpfs,
    # filled), where DOSBox reports made-up free space and writes it never
    # stored.  Mounting needs root.
    def run_full_tmpfs(self, old):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        with tempfile.TemporaryDirectory(prefix="faults-tmpfs-") as mnt:
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt], capture_output=True).returncode:
                self.skipTest("cannot mount a tmpfs here")
            try:
                folder = Path(mnt)
                for name in (PROGRAM, "VCFG.DAT"):
                    (folder / name).write_bytes((harness.DOS_DIR / name).read_bytes())
                if old is not None:
                    (folder / "VMODE.CFG").write_bytes(old)
                with open(folder / "FILL.BIN", "wb", buffering=0) as f:
                    try:
                        while True:
                            f.write(b"\xAA" * 512)
                            f.flush()
                    except OSError:
                        pass
                before = {p.name: p.read_bytes() for p in folder.iterdir()}
                r = dosbox.run(PROGRAM, folder=folder, keys=["Enter"], cycles=20_000, clear_screen=True)
                self.assertEqual((r.exit_code, r.exit_type), (0, 0))
                after = {p.name: p.read_bytes() for p in folder.iterdir()}
                saved = old is not None  # in place; a new file has no room
                self.assertEqual(SAVED in r.screen.text(), saved, r.screen.text())
                if saved:
                    before["VMODE.CFG"] = NEW_RECORD
                self.assertEqual(after, before)
            finally:
                subprocess.run(["umount", mnt], check=True)

    def test_dosbox_full_tmpfs_old_file(self):
        self.run_full_tmpfs(OLD_RECORD)

    def test_dosbox_full_tmpfs_no_file(self):
        self.run_full_tmpfs(None)


# VBEDUMP.COM's cases: the case (the disk), and the line it must print.
VBEDUMP = dict(program="VBEDUMP.COM", name="VBECAP.BIN")
OLDER_CAPTURE = (b"VBECAP1\0" + bytes(range(256)) * 20)[:5000]  # 5,000 bytes, as in the report
KEPT = r"; the older one is kept$"
VBEDUMP_CASES = {
    # The reported disk: full, an older capture there.
    "full_disk_older_capture": (Case(old=OLDER_CAPTURE, free_clusters=0, **VBEDUMP),
                                r"^VBECAP\.BIN not written: the disk is full" + KEPT),
    # Room for a part of the capture only (14 clusters: a seventh of qemu_std's 51,470 bytes, half of svga_s3's 14,350).
    "room_for_a_part_older_capture": (Case(old=OLDER_CAPTURE, free_clusters=14, **VBEDUMP),
                                      r"^VBECAP\.BIN not written: the disk is full" + KEPT),
    "full_disk_no_capture": (Case(free_clusters=0, **VBEDUMP), r"^VBECAP\.BIN not written: the disk is full$"),
    "root_directory_full": (Case(root_full=True, **VBEDUMP),
                            r"^VBECAP\.BIN not written: DOS error \d+ creating VBECAP\.\$\$\$$"),
    "read_only_older_capture": (Case(old=OLDER_CAPTURE, readonly=True, **VBEDUMP),
                                r"^VBECAP\.BIN not written: VBECAP\.BIN is read-only" + KEPT),
    "older_capture_replaced": (Case(old=OLDER_CAPTURE, **VBEDUMP), r"^VBECAP\.BIN: \d+ modes answered, \d+ with a block$"),
}

MACHINE_OF = {}
for _name, (_case, _said) in VBEDUMP_CASES.items():
    for _emulator in ("dosbox", "qemu"):
        setattr(FileFaults, f"test_{_emulator}_vbedump_{_name}",
                lambda self, e=_emulator, c=_case, s=_said: self.run_vbedump(e, c, s))
for _name, _case in CASES.items():
    for _emulator in ("dosbox", "qemu"):
        setattr(FileFaults, f"test_{_emulator}_{_name}", lambda self, e=_emulator, c=_case: self.run_case(e, c))
for _method in dir(FileFaults):
    if _method.startswith("test_qemu_"):
        MACHINE_OF[_method] = "qemu_std"


if __name__ == "__main__":
    sys.exit(machines.test_main(FileFaults, MACHINE_OF))
