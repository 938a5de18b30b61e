#!/usr/bin/env python3
"""MODESETU.COM's save cut by a power loss between two sector writes, on
FreeDOS in QEMU.  QEMU's blkdebug driver in front of the B: floppy lets the
first N - 1 sector writes reach the image and fails every later one (DOS's
"Abort, Retry, Fail?" answered F), so the image afterwards is the disk as a
power loss after N - 1 sector writes leaves it.  For each case N goes 1, 2,
... until the save completes, and after each cut:

  - VMODE.CFG is absent, empty, the old bytes, the 17 new bytes, the new
    record followed by the old file's rest, or the new record's first bytes
    at the old length (docs/ARCHITECTURE.md, "Saving VMODE.CFG");
  - fsck.fat -n finds at most lost clusters and a second FAT not yet
    written like the first (DOS writes the two copies one after the other);
  - no other file changed, the run ended with exit code 0 and did not say
    "Settings saved.".

One state remains that no order of the save's flushes avoids: an old file
of more than one cluster, cut to the record's 17 bytes, reads as the new
record followed by the rest of its first cluster, under its old length,
while FreeDOS has written the shortened chain and not yet the length
(the table names it; it is allowed for that case only).

Each case prints its sweep: N, what VMODE.CFG held, what fsck.fat said.

A disk that fails for a while instead (FAILING: a window of sector writes
fails, once each, the later ones go through): FreeDOS retries a sector four
times, then asks once.  When the sector is the first FAT's, FreeDOS writes
the second FAT and the directory entry all the same, inside the disk reset
or the close, and answered F it reports no error to the program: the save
must learn it from the program's critical-error handler and say nothing.

    python3 tests/dosbox/test_power_cut.py [PowerCut.test_no_file ...]
"""

import re
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import harness
import floppy
import machines
import qemu

PROGRAM = "MODESETU.COM"
SAVED = "Settings saved."
MACHINE = "qemu_std"
# Enter at once saves the built-in mode 13h entry.
NEW_RECORD = struct.pack("<4iB", 0x13, 320, 200, 8, 0)
OLD_RECORD = struct.pack("<4iB", 0x105, 1024, 768, 8, 1)
CLUSTER = 512  # of a 1.44 MB floppy
MOST_WRITES = 40  # a save that writes more sectors than this never ends
ABSENT = "absent"  # VMODE.CFG's state when the directory has no such name
# What fsck.fat -n may say after a cut: lost clusters, and the second FAT
# behind the first; and what it always says.
HARMLESS = (r"FATs differ but appear to be intact\.", r"Using first FAT\.",
            r"Reclaimed \d+ unused clusters? \(\d+ bytes\)\.")
ALWAYS = (r"fsck\.fat .*", r"Leaving filesystem unchanged\.", r".*: \d+ files, \d+/\d+ clusters")


@dataclass
class Case:
    old: bytes = None  # VMODE.CFG before the run (None: no file)
    hidden: bool = False  # with the hidden attribute (mattrib +h)


CASES = {
    "no_file": Case(),
    "empty_file": Case(b""),
    "one_byte": Case(b"\x01"),
    "sixteen_bytes": Case(bytes(range(1, 17))),
    "old_record": Case(OLD_RECORD),
    "eighteen_bytes": Case(OLD_RECORD + b"\n"),
    "eight_clusters": Case(bytes((7 * i + 3) & 0xFF for i in range(8 * CLUSTER))),
    "hidden_old_record": Case(OLD_RECORD, hidden=True),
}


@dataclass
class Failing:
    old: bytes  # VMODE.CFG before the run (None: no file)
    writes: tuple  # qemu.run's fail_writes: the first failing sector write, how many
    answer: str  # to DOS's prompt
    hidden: bool = False  # VMODE.CFG hidden before the run: it must stay so, with its old bytes


FAILING = {
    # The second sector write is the first FAT's, the third with no file
    # (the create's directory sector comes first).  With an old empty file
    # FreeDOS has written the second FAT and the 17-byte entry, then reads
    # the first FAT back, finds the cluster free and refuses the save's cut
    # back to nothing (error 5): the save makes the file again, empty, with
    # its attributes.
    "old_empty_file_fat_write_failed": Failing(b"", (2, 5), "f", hidden=True),
    "no_file_fat_write_failed": Failing(None, (3, 5), "f"),
    # Retried, the write goes through: saved, and the disk as it should be.
    "old_empty_file_fat_write_retried": Failing(b"", (2, 5), "r"),
}


def states(old):
    """The states VMODE.CFG may be in after a cut, by name: ABSENT or its bytes."""
    allowed = {"absent": ABSENT, "empty": b"", "new record": NEW_RECORD}
    if old is not None:
        allowed["old bytes"] = old
        if len(old) > len(NEW_RECORD):
            allowed["new record, old tail"] = NEW_RECORD + old[len(NEW_RECORD):]
        elif old:
            allowed["new record's first bytes at the old length"] = NEW_RECORD[:len(old)]
    return allowed


def remaining_state(old):
    """The one state FreeDOS's order of writes leaves and the save cannot
    avoid, for an old file of more than one cluster: what mtools reads (the
    chain, cut to the first cluster: the new record and the rest of that
    cluster) and what fsck.fat says of it; None for other files."""
    if old is None or len(old) <= CLUSTER:
        return None
    return (NEW_RECORD + old[len(NEW_RECORD):CLUSTER],
            (r"/VMODE\.CFG", rf"File size is {len(old)} bytes, cluster chain length is {CLUSTER} bytes\.",
             rf"Truncating file to {CLUSTER} bytes\."))


def fsck(image):
    """fsck.fat -n's findings on `image`: its lines, less those it always prints."""
    out = subprocess.run(["fsck.fat", "-n", str(image)], capture_output=True, text=True).stdout
    lines = [line.strip() for line in out.splitlines() if line.strip()]
    return [line for line in lines if not any(re.fullmatch(p, line) for p in ALWAYS)]


def program_disk(folder, old, hidden_file):
    """B: in `folder`: the program, VCFG.DAT and the old VMODE.CFG (None: no
    file), hidden if asked; returns the image and its other files' listing."""
    image = folder / "data.img"
    files = {PROGRAM: harness.DOS_DIR / PROGRAM, "VCFG.DAT": harness.DOS_DIR / "VCFG.DAT"}
    if old is not None:
        files["VMODE.CFG"] = old
    floppy.make_disk(image, files)
    if hidden_file:
        floppy.mtools("mattrib", "-i", str(image), "+h", "::VMODE.CFG")
    others = floppy.listing(image)
    others.pop("VMODE.CFG", None)
    return image, others


def hidden(image, name):
    out = floppy.mtools("mattrib", "-i", str(image), "::" + name).stdout.decode()
    return "H" in out[:8]


class PowerCut(unittest.TestCase):
    def sweep(self, case):
        """Cuts the save after 0, 1, 2, ... sector writes until it completes; returns its rows."""
        rows = []
        for n in range(1, MOST_WRITES + 2):
            self.assertLessEqual(n, MOST_WRITES, "the save never completes")
            with tempfile.TemporaryDirectory(prefix="powercut-") as tmp:
                image, before = program_disk(Path(tmp), case.old, case.hidden)
                prompts = []
                # Every failing write is retried and asked about: on a busy
                # machine a late cut's run can take over a minute.
                r = qemu.run(PROGRAM, disk=image, machine=MACHINE, cut_at=n, timeout=90,
                             keys=["Enter", qemu.answer_every("(F)ail?", "f", prompts)])
                after = floppy.listing(image)
                cfg = after.pop("VMODE.CFG") if "VMODE.CFG" in after else ABSENT  # None: unreadable
                findings = fsck(image)
                completed = not prompts
                rows.append((n, cfg, findings, completed))
                with self.subTest(cut_after_writes=n - 1):
                    self.check(case, r, cfg, findings, completed, image)
                    self.assertEqual(after, before, "another file changed")
                if completed:
                    return rows
        return rows

    def check(self, case, r, cfg, findings, completed, image):
        self.assertEqual(r.exit_code, 0)
        screen = r.screen.text()
        self.assertEqual(SAVED in screen, completed, screen)
        if completed:
            self.assertEqual(cfg, NEW_RECORD)
            self.assertEqual(findings, [])
            if case.hidden:
                self.assertTrue(hidden(image, "VMODE.CFG"), "the hidden attribute is gone")
            return
        serious = [line for line in findings if not any(re.fullmatch(p, line) for p in HARMLESS)]
        remaining = remaining_state(case.old)
        if remaining is not None and cfg == remaining[0]:
            self.assertEqual(len(serious), len(remaining[1]), serious)
            for line, pattern in zip(serious, remaining[1]):
                self.assertRegex(line, "^" + pattern + "$")
            return
        self.assertTrue(cfg in states(case.old).values(), f"VMODE.CFG holds {describe(cfg, case.old)}")
        self.assertEqual(serious, [], "fsck.fat -n")

    def run_failing(self, name):
        case = FAILING[name]
        with tempfile.TemporaryDirectory(prefix="failing-") as tmp:
            image, before = program_disk(Path(tmp), case.old, case.hidden)
            prompts = []
            r = qemu.run(PROGRAM, disk=image, machine=MACHINE, fail_writes=case.writes,
                         keys=["Enter", qemu.answer_every("(F)ail?", case.answer, prompts)])
            after = floppy.listing(image)
            cfg = after.pop("VMODE.CFG") if "VMODE.CFG" in after else ABSENT
            findings = fsck(image)
            print(f"\n{name}: {len(prompts)} prompts, VMODE.CFG {describe(cfg, case.old)}, "
                  f"fsck.fat -n: {'; '.join(findings) or 'clean'}")
            self.assertEqual(len(prompts), 1)
            self.assertEqual(r.exit_code, 0)
            self.assertEqual(after, before, "another file changed")
            saved = case.answer == "r"
            self.assertEqual(SAVED in r.screen.text(), saved, r.screen.text())
            if saved:
                self.assertEqual((cfg, findings), (NEW_RECORD, []))
                return
            serious = [line for line in findings if not any(re.fullmatch(p, line) for p in HARMLESS)]
            self.assertEqual(serious, [], "fsck.fat -n")
            if case.hidden:
                self.assertEqual(cfg, case.old)
                self.assertTrue(hidden(image, "VMODE.CFG"), "VMODE.CFG no longer hidden")
            else:
                self.assertIn(cfg, (ABSENT, case.old))

    def run_case(self, name):
        case = CASES[name]
        rows = self.sweep(case)
        print(f"\n{name}: {len(rows) - 1} sector writes")
        for n, cfg, findings, completed in rows:
            print(f"  N={n:2d} {'(complete)' if completed else '':10} {describe(cfg, case.old):48} "
                  f"fsck.fat -n: {'; '.join(findings) or 'clean'}")


def describe(cfg, old):
    """VMODE.CFG's state in words, for the sweep's rows and failures."""
    if cfg is None:
        return "unreadable (mtools refuses it)"
    for name, content in states(old).items():
        if cfg == content:
            return name
    remaining = remaining_state(old)
    if remaining is not None and cfg == remaining[0]:
        return f"new record, rest of its first cluster ({len(cfg)} bytes)"
    return f"{len(cfg)} bytes {cfg[:24].hex(' ')}"


for _name in CASES:
    setattr(PowerCut, f"test_{_name}", lambda self, n=_name: self.run_case(n))
# Every case also in make test's QEMU group; make test-powercut runs the sweep alone.
LABELS_OF = {f"test_{n}": ("qemu", "powercut") for n in CASES}
# A failing window is one run: make test's QEMU group only.
for _name in FAILING:
    setattr(PowerCut, f"test_{_name}", lambda self, n=_name: self.run_failing(n))
    LABELS_OF[f"test_{_name}"] = ("qemu",)

if __name__ == "__main__":
    sys.exit(machines.test_main(PowerCut, {m: MACHINE for m in LABELS_OF}, labels_of=LABELS_OF))
