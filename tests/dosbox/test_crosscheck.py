#!/usr/bin/env python3
"""The graphics kit on DOS and on the simulated PC, compared: GFXCHECK.COM in
DOSBox and gfxcheck_host (the same program built for the host) run over the
same fixed inputs, the shipped VCFG.DAT and, in all but the first case, one
broken picture of tests/fixtures/broken/ as BROKEN.DAT.  The shipped picture
again after FPUSET.COM left the coprocessor with another control word, on
DOSBox, QEMU and Bochs: the palette ramps and every other record as on the
host.  Both must leave the
same GFXCHECK.OUT byte for byte, end with the same exit code and write the
same console lines, a run-time error report included up to its place (DOS
gives CS:offset, the host 0000:0000).

    python3 tests/dosbox/test_crosscheck.py [CrossCheck.test_overflow ...]

gfxcheck_host is taken from $GFXCHECK_HOST, else from build/host/.
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import dosbox
import harness
import machines

BROKEN = harness.REPO / "tests" / "fixtures" / "broken"
HOST_RUNNER = Path(os.environ.get("GFXCHECK_HOST", harness.REPO / "build" / "host" / "tests" / "crosscheck" / "gfxcheck_host"))
# The program does no waiting, so the speed only sets how long a run takes.
CYCLES = 200_000
PLACE = re.compile(r"^(Runtime error \d+ at )[0-9A-F]{4}:[0-9A-F]{4}\.$")

# case -> (broken picture or None, the exit code both must give)
CASES = {
    "shipped": (None, 0),
    "short_header": ("short_header.pcx", 100),
    "no_trailer_room": ("no_trailer_room.pcx", 100),
    "trailer_only": ("trailer_only.pcx", 0),
    "overflow": ("overflow.pcx", 0),
    "count_before_trailer": ("count_before_trailer.pcx", 0),
    "over_64k": ("over_64k.pcx", 0),
}


def without_place(lines):
    """Console lines with the place of a run-time error report blanked out."""
    return [PLACE.sub(r"\1SSSS:OOOO.", line) for line in lines]


def records(out):
    """GFXCHECK.OUT as a list of (tag, data)."""
    found, at = [], 0
    while at + 6 <= len(out):
        length = int.from_bytes(out[at + 4:at + 6], "little")
        found.append((out[at:at + 4].decode("ascii"), out[at + 6:at + 6 + length]))
        at += 6 + length
    return found


def run_host(files):
    """gfxcheck_host in a fresh folder holding `files` (name -> path):
    (exit code, console lines, files left as name -> bytes)."""
    with tempfile.TemporaryDirectory(prefix="gfxcheck-") as d:
        for name, path in files.items():
            Path(d, name).write_bytes(Path(path).read_bytes())
        p = subprocess.run([str(HOST_RUNNER), d], capture_output=True, text=True, timeout=60)
        if p.returncode != 0:
            raise AssertionError(f"gfxcheck_host failed ({p.returncode}): {p.stderr}")
        first, *lines = p.stdout.splitlines()
        m = re.fullmatch(r"exit code (-?\d+)", first)
        if not m:
            raise AssertionError(f"gfxcheck_host said {p.stdout!r}")
        return int(m.group(1)), lines, {f.name: f.read_bytes() for f in Path(d).iterdir()}


# The control words FPUSET.COM leaves: the reset state, every exception
# unmasked; rounding toward zero at 24-bit precision.
CONTROL_WORDS = {"unmasked": "0040", "toward_zero_24bit": "0C7F"}
# The DAC after the two ramps, and after uploads brightened from it.
RAMP_RECORDS = ("RAMP", "UPLD", "UPL2")


class CrossCheck(unittest.TestCase):
    def check(self, broken, exit_code, machine="svga_s3", control_word=None):
        if not HOST_RUNNER.is_file():
            self.fail(f"{HOST_RUNNER} is missing: build the host target first (make host)")
        files = {"VCFG.DAT": harness.DOS_DIR / "VCFG.DAT"}
        if broken:
            files["BROKEN.DAT"] = BROKEN / broken
        host_code, host_lines, host_files = run_host(files)
        command, scene = "GFXCHECK.COM", {}
        if control_word:
            scene = {"GFXCHECK.COM": harness.DOS_DIR / "GFXCHECK.COM", "FPUSET.COM": harness.DOS_DIR / "FPUSET.COM",
                     "START.BAT": f"@echo off\r\nFPUSET.COM {control_word}\r\nGFXCHECK.COM\r\n".encode()}
            command = "CALL START.BAT"
        options = {"cycles": CYCLES} if machines.get(machine).emulator == "dosbox" else {}
        dos = machines.run(command, machine, files={**files, **scene}, **options)

        dos_files = {n: b for n, b in dos.files.items() if n not in scene and n != "GFXCHECK.COM"}
        self.assertEqual(sorted(dos_files), sorted(host_files), "the files left")
        self.assertIn("GFXCHECK.OUT", dos_files)
        if machine == "svga_s3":
            self.assertEqual(dos_files["GFXCHECK.OUT"], host_files["GFXCHECK.OUT"], "GFXCHECK.OUT differs")
        else:
            # Another card than the host's (the adapter records and the menu
            # frames differ): the records that the palette ramps make.
            ramps = lambda out: [r for r in records(out) if r[0] in RAMP_RECORDS]  # noqa: E731
            self.assertEqual(ramps(dos_files["GFXCHECK.OUT"]), ramps(host_files["GFXCHECK.OUT"]))
            self.assertEqual(len(ramps(host_files["GFXCHECK.OUT"])), len(RAMP_RECORDS))
        self.assertEqual((dos.exit_code, dos.exit_type or 0), (host_code, 0))  # None: FreeCOM keeps it
        self.assertEqual(host_code, exit_code)
        dos_lines = dos.screen.text().splitlines()
        self.assertEqual(without_place(dos_lines), without_place(host_lines))
        report = [f"Runtime error {exit_code} at SSSS:OOOO."] if exit_code else []
        self.assertEqual(without_place(host_lines), report)
        self.assertEqual(host_lines, [line.replace("SSSS:OOOO", "0000:0000") for line in report])
        self.assertTrue(all(PLACE.match(line) for line in dos_lines), dos_lines)
        # A picture that loads appends the target's hash and its palette on the 6-bit scale.
        out = dos_files["GFXCHECK.OUT"]
        # Each menu frame composed over the one before, and the screen after
        # ShowMenu, hash as the same frame composed from nothing.
        tags = [tag for tag, _ in records(out)]
        self.assertEqual(tags.count("MENO"), 2)
        for i, (tag, data) in enumerate(records(out)):
            if tag == "MENO":
                self.assertEqual(records(out)[i + 1:i + 3], [("SHOW", data), ("MENW", data)])
        if broken and not exit_code:
            palette = bytes(b >> 2 for b in files["BROKEN.DAT"].read_bytes()[-768:])
            self.assertEqual(out[-784:-778], b"BRKN\x04\x00", "no record of the broken picture")
            self.assertEqual(out[-774:], b"BPAL\x00\x03" + palette)
        else:
            self.assertEqual(out[-10:-4], b"MENU\x04\x00", "no records after the last menu frame")


MACHINE_OF = {}
for _case, (_broken, _code) in CASES.items():
    setattr(CrossCheck, f"test_{_case}", lambda self, b=_broken, c=_code: self.check(b, c))
    MACHINE_OF[f"test_{_case}"] = "svga_s3"
for _machine in ("svga_s3", "qemu_std", "bochs_vbe"):
    for _name, _word in CONTROL_WORDS.items():
        _test = f"test_{_machine}_fpu_{_name}"
        setattr(CrossCheck, _test, lambda self, m=_machine, w=_word: self.check(None, 0, m, w))
        MACHINE_OF[_test] = _machine


if __name__ == "__main__":
    sys.exit(machines.test_main(CrossCheck, MACHINE_OF))
