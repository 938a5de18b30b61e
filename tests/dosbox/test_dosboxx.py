#!/usr/bin/env python3
"""MODESETU.COM for real in DOSBox-X (machines.py's dosboxx_* machines, through
dosboxx.py), whose VBE BIOS lists sizes twice under two numbers, offers
24-bit modes on the ViRGE, up to 104 modes with 8 MB, and VBE 1.0 and 1.2
without a linear frame buffer.  Keys come from the BIOS keyboard buffer or
from redirected standard input, and, once the menu is on the screen, from
the emulated keyboard; the VMODE.CFG left must be the entry the keys pick in
the list the machine's capture gives, and the menu DOSBox-X shows must equal
the previewer's last frame for the same capture and keys.

Not here: redirected standard output (this build now and then traps when
it is closed, see dosboxx.py; VBEDETEC.COM > FILE stays on DOSBox 0.74 and QEMU), read-only
files (it opens them for writing) and coloured starts (its shell's cls and
console escapes trap).

    python3 tests/dosbox/test_dosboxx.py [DosboxX.test_svga_s3_menu_frame ...]
"""

import sys
from dataclasses import dataclass

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import harness
import machines
import test_modesetup as modesetup


@dataclass
class Case:
    machine: str
    keys: tuple  # all the keys, the last one Enter or Esc
    stdin: bool = False  # the keys come from redirected standard input, not the BIOS buffer
    old_cfg: bytes = None  # VMODE.CFG before the run
    # After this many keys (from the BIOS buffer) the screen must equal the
    # previewer's frame; the rest are typed on the emulated keyboard then.
    frame_after: int = None
    fpu: str = None  # the coprocessor as `FPUSET.COM fpu` leaves it (test_modesetup.py)


CASES = {
    # The 47th entry: 640x480 at 8 bits a second time, as mode 201h.
    "svga_s3_duplicate_stdin": Case("dosboxx_svga_s3", ("Down",) * 46 + ("Enter",), stdin=True),
    # The first 24-bit mode, emulated view.
    "svga_s3virge_24bpp": Case("dosboxx_svga_s3virge", ("Down",) * 8 + ("Right", "Enter")),
    # Down past the end of the 105 entries: the last one, a mode above 300h.
    "svga_s3_8mb_last_entry_stdin": Case("dosboxx_svga_s3_8mb", ("Down",) * 105 + ("Enter",), stdin=True),
    # No linear frame buffer: mode 13h alone, and Down stops there.
    "vesa_oldvbe10_down_down_right": Case("dosboxx_vesa_oldvbe10", ("Down", "Down", "Right", "Enter")),
    "vesa_oldvbe_esc_keeps_file": Case("dosboxx_vesa_oldvbe", ("Down", "Right", "Esc"), stdin=True,
                                       old_cfg=modesetup.OLD_RECORD),
    # The menu as DOSBox-X shows it against the previewer's frame.
    "svga_s3_menu_frame": Case("dosboxx_svga_s3", ("Enter",), frame_after=0),
    "svga_s3_8mb_menu_frame_scrolled": Case("dosboxx_svga_s3_8mb", ("Down",) * 14 + ("Right", "Up", "Enter"),
                                            frame_after=15),
    "svga_s3virge_menu_frame_24bpp": Case("dosboxx_svga_s3virge", ("Down",) * 8 + ("Esc",), frame_after=8,
                                          old_cfg=modesetup.OLD_RECORD),
    # The coprocessor as another program may leave it: every exception
    # unmasked, or rounding toward zero at 24-bit precision; the same menu
    # and the same VMODE.CFG.
    "svga_s3_fpu_unmasked_menu_frame": Case("dosboxx_svga_s3", ("Down", "Down", "Right", "Enter"), frame_after=3,
                                            fpu="0040"),
    "svga_s3_fpu_toward_zero_24bit_menu_frame": Case("dosboxx_svga_s3", ("Down", "Down", "Right", "Enter"),
                                                     frame_after=3, fpu="0C7F"),
    # CR0.EM set, as without a coprocessor (DOSBox-X computes on all the
    # same): one line, nothing else.
    "svga_s3_no_coprocessor": Case("dosboxx_svga_s3", ("Enter",), old_cfg=modesetup.OLD_RECORD, fpu="NONE"),
}


class DosboxX(unittest.TestCase):
    def run_case(self, case):
        files = {"VCFG.DAT": modesetup.VCFG}
        if case.old_cfg is not None:
            files["VMODE.CFG"] = case.old_cfg
        options = {"keys": case.keys}
        if case.stdin:
            options = {"stdin": harness.stdin_bytes(*case.keys)}
        elif case.frame_after is not None:
            before = case.keys[:case.frame_after]
            options = {"keys": before, "frame": modesetup.previewer_frame(case.machine, before),
                       "frame_keys": case.keys[case.frame_after:]}
        command = modesetup.start_command(files, fpu=case.fpu)
        r = machines.run(command, case.machine, files=files, **options)

        self.assertEqual((r.exit_code, r.exit_type), (0, 0))
        self.assertEqual(r.screen.mode, 0x03)
        expected_files = {name: data if isinstance(data, bytes) else data.read_bytes() for name, data in files.items()
                          if name != modesetup.PROGRAM}
        left = {name: data for name, data in r.files.items() if name != modesetup.PROGRAM}
        choice = modesetup.menu_result(modesetup.mode_table(case.machine), case.keys)
        if case.fpu == "NONE":
            self.assertEqual(r.screen.text().splitlines()[-1].encode(), modesetup.NO_COPROCESSOR)
        elif choice is None:
            modesetup.ModeSetup.check_screen(self, r, [modesetup.ABORTED], modesetup.DEFAULT_ATTR)
        else:
            expected_files["VMODE.CFG"] = modesetup.record(*choice)
            modesetup.ModeSetup.check_screen(self, r, [modesetup.SAVED], modesetup.DEFAULT_ATTR)
        self.assertEqual(left, expected_files)


for _name, _case in CASES.items():
    setattr(DosboxX, f"test_{_name}", lambda self, c=_case: self.run_case(c))


if __name__ == "__main__":
    sys.exit(machines.test_main(DosboxX, {f"test_{n}": c.machine for n, c in CASES.items()}, prefix="modesetup"))
