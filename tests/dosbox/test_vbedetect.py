#!/usr/bin/env python3
"""VBEDETEC.COM for real on every machine of machines.py (DOSBox, FreeDOS in
QEMU; DOSBox-X on the screen only): the report on the 80x25 screen and in a
redirected file, checked against what that machine's VBE BIOS answers (its
capture in tests/fixtures/captures/).

    python3 tests/dosbox/test_vbedetect.py [VbeDetect.test_svga_s3 ...]
"""

import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import dosbox
import machines
import vbecap

BANNER = b"Vorthallimenzex <- Vesa Quonfrel" + b" " * 43 + b"v1.32"
LABELS = (b"VESA STRING    : ", b"VESA VERSION   : ", b"VIDEO MEMORY   : ", b"VIDEO OEM VER  : ")
BLANK_ROW = b" " * 80
# The screen's colours before the program (DOSBox's and FreeDOS's console: grey on black).
START_ATTR = 0x07
NUMBER = rb"(0|[1-9][0-9]*)"
# Machines whose VBE BIOS (the LGPL VGA BIOS) writes the OEM software
# revision only for a caller that asks for VBE 2.0 ("VBE2" in the block),
# which the detector does not: the report shows what the heap block held
# there (the capture stores such bytes as 0).  QEMU's freshly zeroed memory
# gives 0; under Bochs's BIOS FreeDOS has left other bytes there.
OEM_REVISION_LEFT_IN_MEMORY = ("bochs_vbe", "bochs_cirrus")
REPORT = re.compile(re.escape(BANNER) + rb"\r\n" + re.escape(LABELS[0]) + rb"(.{4})\r\n"
                    + re.escape(LABELS[1]) + NUMBER + rb"\r\n" + re.escape(LABELS[2]) + NUMBER + rb"Mb\r\n"
                    + re.escape(LABELS[3]) + NUMBER + rb"\r\n\Z", re.S)


def report_lines(signature, version, memory_mb, oem):
    return [LABELS[0] + signature, LABELS[1] + b"%d" % version, LABELS[2] + b"%dMb" % memory_mb,
            LABELS[3] + b"%d" % oem]


def parse_report(out):
    """(signature, version, memory_mb, oem) from redirected output of the expected shape."""
    m = REPORT.match(out)
    if not m:
        raise AssertionError(f"not the report's shape: {out!r}")
    return m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4))


class VbeDetect(unittest.TestCase):
    def check_screen(self, r, lines):
        """Banner on row 1, row 2 empty, the four lines on rows 3-6, the rest
        cleared (DOSBox's mount messages or FreeDOS's boot messages were
        there before), all in the
        starting colours; the cursor below the report."""
        s = r.screen
        self.assertEqual(s.mode, 0x03)
        expected = [BANNER, BLANK_ROW] + [line.ljust(80) for line in lines] + [BLANK_ROW] * 19
        self.assertEqual([s.chars(row) for row in range(25)], expected)
        self.assertEqual({a for row in range(25) for a in s.attrs(row)}, {START_ATTR})
        self.assertEqual(s.cursor, (6, 0))

    def assertEnded(self, r, code):
        """Exit code `code`, and a normal end where the emulator's DOS tells
        (FreeCOM keeps the termination type to itself)."""
        self.assertEqual(r.exit_code, code)
        if r.exit_type is not None:
            self.assertEqual(r.exit_type, 0)

    def run_both(self, machine):
        """One run on the screen and one with standard output in a file."""
        on_screen = machines.run("VBEDETEC.COM", machine)
        to_file = machines.run("VBEDETEC.COM", machine, stdout=True)
        self.assertEnded(on_screen, 0)
        self.assertEnded(to_file, 0)
        self.assertEqual(set(to_file.files), {"VBEDETEC.COM"}, "the program writes no files")
        return on_screen, to_file

    def check_machine(self, machine):
        values = vbecap.load(machine).report_values()
        if values is None:
            return self.check_without_vbe(machine)
        on_screen, to_file = self.run_both(machine)
        if machine in OEM_REVISION_LEFT_IN_MEMORY:
            values = values[:3] + parse_report(to_file.stdout)[3:]
        lines = report_lines(*values)
        self.check_screen(on_screen, lines)
        self.assertEqual(to_file.stdout, BANNER + b"\r\n" + b"".join(line + b"\r\n" for line in lines))

    def check_screen_only(self, machine):
        """DOSBox-X: the report on the screen alone (redirected output is left
        to the other emulators: this build traps now and then when it closes
        the file)."""
        r = machines.run("VBEDETEC.COM", machine)
        self.assertEnded(r, 0)
        self.assertEqual(set(r.files), {"VBEDETEC.COM"}, "the program writes no files")
        self.check_screen(r, report_lines(*vbecap.load(machine).report_values()))

    def check_without_vbe(self, machine):
        """No VBE BIOS: the values are whatever the heap block held, so only
        the report's shape, and that the screen run shows the same values."""
        on_screen, to_file = self.run_both(machine)
        values = parse_report(to_file.stdout)
        self.assertLessEqual(values[2], 4095)
        self.assertFalse(set(values[0]) & set(b"\a\b\n\r"), "a control character in the signature moves the cursor")
        if machines.get(machine).video_bios:
            self.check_screen(on_screen, report_lines(*values))

    def check_heap_exhausted(self, machine):
        """No 64 KiB block left for the VBE block: the banner, then the
        run-time error report, exit code 203."""
        r = machines.run("VBEDETEC.COM", machine, stdout=True, heap_paragraphs=0)
        self.assertEqual(r.exit_code, 203)
        self.assertRegex(r.stdout, re.escape(BANNER) + rb"\r\nRuntime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z")

    def test_short_block(self):
        """DOS gives the program less than its 64 KiB: the run-time error
        report of an exhausted heap at once, before anything else, exit code
        203 (each block size alike, down to one that barely holds the program)."""
        for paragraphs in (4095, 1024, 160):
            with self.subTest(paragraphs=paragraphs):
                r = dosbox.run("VBEDETEC.COM", stdout=True, heap_paragraphs=-paragraphs)
                self.assertEqual(r.exit_code, 203)
                self.assertRegex(r.stdout, rb"\ARuntime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z")


MACHINE_OF = {}
for _machine in machines.names(machines.END_TO_END):
    setattr(VbeDetect, f"test_{_machine}", lambda self, m=_machine: self.check_machine(m))
    MACHINE_OF[f"test_{_machine}"] = _machine
for _machine in machines.names("dosboxx"):
    setattr(VbeDetect, f"test_{_machine}", lambda self, m=_machine: self.check_screen_only(m))
    MACHINE_OF[f"test_{_machine}"] = _machine
# Too little memory, once per emulator: under DOSBox's DOS and under FreeDOS.
for _machine in ("svga_s3", "qemu_std"):
    _test = "test_heap_exhausted" + ("" if _machine == "svga_s3" else f"_{_machine}")
    setattr(VbeDetect, _test, lambda self, m=_machine: self.check_heap_exhausted(m))
    MACHINE_OF[_test] = _machine


if __name__ == "__main__":
    sys.exit(machines.test_main(VbeDetect, MACHINE_OF))
