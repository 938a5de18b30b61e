#!/usr/bin/env python3
"""MODESETU.COM for real, with the shipped VCFG.DAT, on the machines of
machines.py (DOSBox's, FreeDOS in QEMU on each VGA BIOS): each way the
program ends (saved, aborted, a save that fails, no font picture), the
VMODE.CFG it leaves, the lines on the text screen afterwards and their
colours; Ctrl-C and Ctrl-Break typed on FreeDOS's keyboard at any moment;
standard input that ends; the machines without a VGA; a font picture too
short to load.  The mode a key sequence picks is looked up in the list that the
machine's VBE BIOS gives (its capture in tests/fixtures/captures/).  On
QEMU the keys are typed on the emulated keyboard (or come from redirected
standard input), and the menu on QEMU's screen is compared pixel for pixel
with the previewer's frame for the same capture and keys.

    python3 tests/dosbox/test_modesetup.py [ModeSetup.test_svga_s3_enter ...]
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import dosbox
import harness
import machines
import qemu
import vbecap

RELEASE = (harness.REPO / "VERSION").read_text().split()[0]
BANNER = b"ZIRN Engine Setup V2 - video mode configuration - release " + RELEASE.encode()
NOT_FOUND = b"VCFG.DAT  file not found"
NO_VGA = b"No VGA card found."
SAVED = b"Settings saved."
ABORTED = b"Setup aborted."
NO_COPROCESSOR = b"Math coprocessor required."
PROGRAM = "MODESETU.COM"
VCFG = harness.DOS_DIR / "VCFG.DAT"
# DOSBox's console starts grey on black.
DEFAULT_ATTR = 0x07
# Nothing here is timed; a faster CPU than the 386SX default only makes the
# runs shorter.
CYCLES = 20_000
CTRL_C = 0x2E03  # INT 16h word of Ctrl-C: character 03h

MODE_13H = (0x13, 320, 200, 8)
ACCEPTED_BPP = (8, 15, 16, 24, 32)
# An older choice already on the disk.
OLD_RECORD = struct.pack("<4iB", 0x105, 1024, 768, 8, 1)


def mode_table(machine):
    """The menu's list on `machine`: mode 13h, then every mode 0..1024 that
    its VBE BIOS reports as supported with a linear frame buffer (attribute
    bits 0 and 7), a depth of 8, 15, 16, 24 or 32 bits and a non-zero size,
    in ascending order, as (number, width, height, bits per pixel).  The
    acceptance oracle of the C++ tests (tests/support/offered_modes.h), kept
    in step with it: AX = 004Fh without a block written is judged by the last
    block the BIOS wrote (at first the controller block); before any block
    the menu cannot be known."""
    table = [MODE_13H]
    capture = vbecap.load(machine)
    scratch = capture.controller  # what the program's block holds
    for number, (ax, block) in enumerate(capture.modes):
        if block is not None:
            scratch = block
        if ax != 0x004F:
            continue
        if scratch is None:
            raise ValueError(f"{machine}: mode {number:#x} succeeds before the BIOS wrote any block")
        attributes, bpp = scratch[0], scratch[25]
        width, height = struct.unpack_from("<HH", scratch, 18)
        if attributes & 0x01 and attributes & 0x80 and bpp in ACCEPTED_BPP and width and height:
            table.append((number, width, height, bpp))
    return table


def menu_result(table, keys, input_ends=False):
    """(entry, emulated) highlighted when Enter ends `keys`, or None when
    Esc does.  Up and Down stop at the ends of the list, Right and Left
    switch the view; any other key changes nothing.  With input_ends (keys
    from redirected standard input) the end of the keys acts as Esc."""
    selected, emulated = 0, False
    for key in keys:
        if key == "Right":
            emulated = True
        elif key == "Left":
            emulated = False
        elif key == "Up":
            selected = max(selected - 1, 0)
        elif key == "Down":
            selected = min(selected + 1, len(table) - 1)
        elif key == "Enter":
            return table[selected], emulated
        elif key == "Esc":
            return None
    if input_ends:
        return None
    raise ValueError(f"{keys!r} do not end the menu")


def record(entry, emulated):
    """The 17 bytes of VMODE.CFG."""
    return struct.pack("<4iB", *entry, 1 if emulated else 0)


def ansi_colours(attr):
    """The ANSI escape (DOSBox's console understands it) that sets `attr`."""
    ansi = (0, 4, 2, 6, 1, 5, 3, 7)  # PC colour number -> ANSI colour number
    bright, blink = "1;" if attr & 0x08 else "", "5;" if attr & 0x80 else ""
    return f"\x1b[0;{bright}{blink}{30 + ansi[attr & 7]};{40 + ansi[(attr >> 4) & 7]}m".encode()


def start_command(files, start_attr=DEFAULT_ATTR, fpu=None):
    """The command line that runs the program, through a batch file that
    first sets the scene when asked (its files go into `files`): the colours
    set and the screen cleared in them, the coprocessor left as `FPUSET.COM
    fpu` leaves it."""
    if start_attr == DEFAULT_ATTR and fpu is None:
        return PROGRAM
    lines = [b"@echo off"]
    if start_attr != DEFAULT_ATTR:
        lines.append(b"echo " + ansi_colours(start_attr) + b"\x1b[2J")
    if fpu is not None:
        lines.append(b"FPUSET.COM " + fpu.encode())
        files["FPUSET.COM"] = harness.DOS_DIR / "FPUSET.COM"
    files["START.BAT"] = b"\r\n".join(lines + [PROGRAM.encode(), b""])
    files[PROGRAM] = harness.DOS_DIR / PROGRAM
    return "CALL START.BAT"


@dataclass
class Case:
    machine: str = "svga_s3"
    keys: tuple = ("Enter",)
    stdin: bool = False  # the keys come from redirected standard input, not the BIOS buffer
    stdin_device: str = None  # standard input redirected from this device ("NUL") instead
    vcfg: bool = True  # VCFG.DAT is in the current directory
    old_cfg: bytes = None  # VMODE.CFG before the run
    readonly: bool = False  # ... read-only (DOSBox then runs as nobody)
    start_attr: int = DEFAULT_ATTR  # the console's colours when the program starts
    # QEMU and Bochs: after each of these numbers of keys, the screen must
    # equal the previewer's frame (Bochs: one place only; the keys before it
    # come from the BIOS buffer, those after it are typed on the keyboard).
    frame_after: tuple = ()
    # The coprocessor as FPUSET.COM leaves it for the program: a control
    # word ("0040": every exception unmasked), or "NONE" (CR0.EM set, as the
    # BIOS of a 386 without a 387 leaves it: the program must say so and end).
    fpu: str = None


def last_entry_keys(machine):
    """Down once more than the list is long (the highlight stops at its
    last entry), then Enter."""
    return ("Down",) * len(mode_table(machine)) + ("Enter",)


CASES = {
    # Enter at once: the built-in mode 13h entry, real view.
    "svga_s3_enter": Case("svga_s3"),
    "vesa_nolfb_enter": Case("vesa_nolfb"),
    "vgaonly_enter": Case("vgaonly", stdin=True),
    # Two places down, emulated view.  Without a linear frame buffer or a VBE
    # BIOS the list holds mode 13h alone and Down stops there.
    "svga_s3_down_down_right": Case("svga_s3", keys=("Down", "Down", "Right", "Enter")),
    "vesa_nolfb_down_down_right": Case("vesa_nolfb", keys=("Down", "Down", "Right", "Enter"), stdin=True),
    "vgaonly_down_down_right": Case("vgaonly", keys=("Down", "Down", "Right", "Enter")),
    "svga_s3_keys_from_stdin": Case(keys=("Down", "Down", "Down", "Up", "Right", "Left", "Right", "Enter"), stdin=True),
    # Ctrl-C is a key like any other: no break, the menu goes on.
    "svga_s3_ctrl_c": Case(keys=("Down", CTRL_C, "Down", "Enter")),
    "svga_s3_ctrl_c_stdin": Case(keys=(CTRL_C, "Down", CTRL_C, "Enter"), stdin=True),
    # An existing file is replaced by exactly 17 bytes, nothing else left.
    "svga_s3_replaces_file": Case(keys=("Down", "Enter"), old_cfg=b"an older, longer vmode.cfg\r\n"),
    "svga_s3_esc": Case(keys=("Esc",)),
    "vesa_nolfb_esc_keeps_file": Case("vesa_nolfb", keys=("Down", "Right", "Esc"), old_cfg=OLD_RECORD),
    "svga_s3_read_only": Case(keys=("Down", "Enter"), old_cfg=OLD_RECORD, readonly=True),
    "svga_s3_no_vcfg": Case(vcfg=False),
    # Started in yellow on blue: the closing message in yellow on black; the
    # missing-file lines, with no menu drawn, in yellow on blue.
    "svga_s3_colours_saved": Case(keys=("Down", "Enter"), start_attr=0x1E),
    "svga_s3_colours_no_vcfg": Case(vcfg=False, start_attr=0x1E),
    # Started blinking: the closing message keeps the blink, on black.
    "svga_s3_colours_blink_saved": Case(keys=("Down", "Enter"), start_attr=0x9E),
}
# The same scenarios on every machine with a video BIOS (a name the table
# above already has keeps its own case): the first entry, the emulated view
# of the third, the last entry of the list from redirected input, an older
# and longer file replaced by the 17 bytes, and Esc keeping an older file.
SCENARIOS = {
    "enter": lambda m: Case(m),
    "enter_stdin": lambda m: Case(m, stdin=True),
    "down_down_right": lambda m: Case(m, keys=("Down", "Down", "Right", "Enter")),
    "last_entry_stdin": lambda m: Case(m, keys=last_entry_keys(m), stdin=True),
    "replaces_file": lambda m: Case(m, keys=("Down", "Enter"), old_cfg=b"an older, longer vmode.cfg\r\n"),
    "esc_keeps_file": lambda m: Case(m, keys=("Down", "Right", "Esc"), old_cfg=OLD_RECORD),
}
for _machine in machines.names(machines.END_TO_END):
    if machines.get(_machine).video_bios:
        for _scenario, _make in SCENARIOS.items():
            CASES.setdefault(f"{_machine}_{_scenario}", _make(_machine))
# QEMU only: the menu on QEMU's screen against the previewer's frame (the
# real view of the first entry, the emulated view of the third), and the
# last entry typed on the keyboard on the 150-mode BIOS.
for _machine in machines.names("qemu"):
    if machines.get(_machine).video_bios:
        CASES[f"{_machine}_menu_frame"] = Case(_machine, keys=("Esc",), frame_after=(0,))
        # After Right the frame is composed and copied whole; after the Down
        # that follows, only the rows are, over it, and only their box copied.
        CASES[f"{_machine}_menu_frame_down_down_right_down"] = Case(
            _machine, keys=("Down", "Down", "Right", "Down", "Esc"), frame_after=(3, 4))
CASES["qemu_std_last_entry"] = Case("qemu_std", keys=last_entry_keys("qemu_std"))
# Bochs: the menu on its X display against the previewer's frame, and keys
# typed on its keyboard once the menu shows.
for _machine in machines.names("bochs"):
    CASES[f"{_machine}_menu_frame_down_down_right"] = Case(_machine, keys=("Down", "Down", "Right", "Esc"),
                                                           frame_after=(3,))
    CASES[f"{_machine}_menu_frame_typed_keys"] = Case(_machine, keys=("Down", "Down", "Right", "Enter"),
                                                      frame_after=(0,))
# The coprocessor as another program may leave it, once per emulator: the
# reset state with every exception unmasked (Bochs's BIOS leaves it so, and
# there the unmasked exceptions come back without end unless the program
# sets the coprocessor up itself), and rounding toward zero at 24-bit
# precision; the same frames and the same VMODE.CFG as always.  Without a
# coprocessor, one line and nothing else.
for _machine in ("svga_s3", "qemu_std", "bochs_vbe"):
    _frame = () if machines.get(_machine).emulator == "dosbox" else (3,)  # DOSBox shows no picture here
    for _name, _fpu in (("unmasked", "0040"), ("toward_zero_24bit", "0C7F")):
        CASES[f"{_machine}_fpu_{_name}"] = Case(_machine, keys=("Down", "Down", "Right", "Enter"), frame_after=_frame,
                                                fpu=_fpu)
    CASES[f"{_machine}_no_coprocessor"] = Case(_machine, old_cfg=OLD_RECORD, fpu="NONE")
# Ctrl-C read from redirected input under FreeDOS: a key like any other, no
# break.
CASES["qemu_std_ctrl_c_stdin"] = Case("qemu_std", keys=(CTRL_C, "Down", CTRL_C, "Down", "Enter"), stdin=True)
# Ctrl-C and Ctrl-Break typed on FreeDOS's keyboard, where DOS looks for a
# break at every call (BREAK is on there): in the intro (as soon as the
# display is in mode 13h), in the menu, and in the fade-out after Enter.
# The program goes on each time, and Enter saves.  Had DOS seen a break, it
# would have echoed "^C" into the menu's top left corner, which no later
# frame draws over: the menu must still equal the previewer's frame after
# the break keys.
CTRL_BREAK = "ctrl-pause"
for _name, _key in (("ctrl_c", "ctrl-c"), ("ctrl_break", CTRL_BREAK)):
    CASES[f"qemu_std_{_name}_in_the_intro"] = Case("qemu_std", keys=(qemu.when_mode(0x13, _key), "Down", "Enter"),
                                                   frame_after=(2,))
    CASES[f"qemu_std_{_name}_in_the_fade"] = Case("qemu_std", keys=("Down", "Enter", _key))
CASES["qemu_std_break_keys_in_the_menu"] = Case("qemu_std", keys=("Down", "ctrl-c", CTRL_BREAK, "ctrl-c", "Down",
                                                                   "Enter"), frame_after=(5,))
# Standard input that ends before Enter or Esc (an empty file, a file of
# NULs, a few keys, NUL itself) acts as Esc, under both DOSes.
for _machine in ("svga_s3", "qemu_std"):
    CASES[f"{_machine}_stdin_empty"] = Case(_machine, keys=(), stdin=True, old_cfg=OLD_RECORD)
    CASES[f"{_machine}_stdin_nuls"] = Case(_machine, keys=(0,) * 32, stdin=True, old_cfg=OLD_RECORD)
    CASES[f"{_machine}_stdin_ends_after_keys"] = Case(_machine, keys=("Down", "Right"), stdin=True)
    CASES[f"{_machine}_stdin_nul_device"] = Case(_machine, keys=(), stdin_device="NUL", old_cfg=OLD_RECORD)


class ModeSetup(unittest.TestCase):
    def run_case(self, case):
        files = {}
        if case.vcfg:
            files["VCFG.DAT"] = VCFG
        if case.old_cfg is not None:
            files["VMODE.CFG"] = case.old_cfg
        command = start_command(files, case.start_attr, case.fpu)
        keys, stdin = list(case.keys), None
        if case.stdin:
            keys, stdin = [], harness.stdin_bytes(*case.keys)
        if case.stdin_device:
            command += f" < {case.stdin_device}"
        emulator = machines.get(case.machine).emulator
        options = {}
        if emulator == "bochs" and case.frame_after:
            (after,) = case.frame_after
            expected = previewer_frame(case.machine, case.keys[:after])
            keys, options = keys[:after], {"frame": expected, "frame_keys": keys[after:]}
        else:
            for after in sorted(case.frame_after, reverse=True):  # from the back: the earlier places stay
                expected = previewer_frame(case.machine, case.keys[:after])
                keys.insert(after, lambda vm, e=expected: self.wait_for_frame(vm, e))
        options.update(keys=keys, stdin=stdin)
        if emulator == "dosbox":
            options.update(cycles=CYCLES, readonly=("VMODE.CFG",) if case.readonly else ())
        r = machines.run(command, case.machine, files=files, **options)

        self.assertEqual(r.exit_code, 0)
        if r.exit_type is not None:  # FreeCOM keeps it to itself
            self.assertEqual(r.exit_type, 0)
        self.assertEqual(r.screen.mode, 0x03)
        # The files given, as they were; no temporary or backup file left.
        expected_files = {name: data if isinstance(data, bytes) else data.read_bytes()
                          for name, data in files.items() if name != PROGRAM}
        self.assertIn(PROGRAM, r.files)
        left = {name: data for name, data in r.files.items() if name != PROGRAM}
        fg_on_black = case.start_attr & 0x8F

        if case.fpu == "NONE":
            # The line below what was on the screen; nothing else.
            self.assertEqual(r.screen.text().splitlines()[-1].encode(), NO_COPROCESSOR)
            self.assertNotIn(BANNER.decode(), r.screen.text())
        elif not case.vcfg:
            # The banner and the message, in the starting colours on a screen
            # cleared in them; still there, so the display never changed mode.
            self.check_screen(r, [BANNER, NOT_FOUND], case.start_attr, every_cell=True)
        else:
            choice = menu_result(mode_table(case.machine), case.keys, input_ends=case.stdin or case.stdin_device)
            if choice is None:
                self.check_screen(r, [ABORTED], fg_on_black)
            elif case.readonly:
                self.check_screen(r, [], fg_on_black)
            else:
                expected_files["VMODE.CFG"] = record(*choice)
                self.check_screen(r, [SAVED], fg_on_black)
        self.assertEqual(left, expected_files)

    def check_screen(self, r, lines, attr, every_cell=False):
        """`lines` at the top of an otherwise blank screen, the cursor below
        them; the lines' characters in `attr` (every cell: the whole screen)."""
        s = r.screen
        expected = [line.ljust(80) for line in lines] + [b" " * 80] * (25 - len(lines))
        self.assertEqual([s.chars(row) for row in range(25)], expected)
        self.assertEqual(s.cursor, (len(lines), 0))
        for row, line in enumerate(lines):
            self.assertEqual(set(s.attrs(row)[:len(line)]), {attr}, f"colours of {line!r}")
        if every_cell:
            self.assertEqual({a for row in range(25) for a in s.attrs(row)}, {attr})

    def test_short_block(self):
        """DOS gives the program less than its 64 KiB (its mode table alone
        would run past a block this short): the run-time error report at
        once, before the banner, exit code 203, no file touched."""
        r = dosbox.run(PROGRAM, files={"VCFG.DAT": VCFG, "VMODE.CFG": OLD_RECORD}, heap_paragraphs=-1024,
                       clear_screen=True)
        self.assertEqual(r.exit_code, 203)
        self.assertRegex(r.screen.text(), r"\ARuntime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.\Z")
        self.assertEqual(r.files["VMODE.CFG"], OLD_RECORD)

    def test_bochs_vbe_control_word_at_start(self):
        """What Bochs's BIOS leaves for a program: the control word of the
        processor's reset, every exception unmasked (the Bochs cases above
        run on it, the program's own start-up being all that sets the
        coprocessor up), and CR0 with EM clear."""
        r = machines.run("FPUSET.COM", "bochs_vbe", stdout=True)
        self.assertEqual(r.stdout, b"CW 0040 CR0 0010\r\n")

    def test_qemu_std_break_checking_back_on(self):
        """Run from a batch file on A: that then runs FreeCOM's BREAK, with
        a Ctrl-C typed in the fade-out: the program saves, the Ctrl-C never
        reaches DOS (no "^C", the batch file goes on), and DOS's break
        checking, off while the program runs, is on again."""
        r = qemu.run("CALL A:\\THEN.BAT", files={"VCFG.DAT": VCFG, PROGRAM: harness.DOS_DIR / PROGRAM},
                     keys=["Enter", "ctrl-c"], boot_files={"THEN.BAT": b"@echo off\r\n" + PROGRAM.encode()
                                                           + b"\r\nBREAK\r\n"})
        self.assertEqual(r.exit_code, 0)
        self.assertEqual(r.screen.text(), SAVED.decode() + "\nBREAK is on")
        self.assertEqual(r.files["VMODE.CFG"], record(MODE_13H, False))

    def check_no_vga(self, machine):
        """No VGA: the banner and one line, written to the file standard
        output goes to (and on the screen too where the text screen is the
        colour one at B800h: DOSBox's cards but Hercules), exit code 0,
        VMODE.CFG as it was; the program ends by itself."""
        files = {"VCFG.DAT": VCFG, "VMODE.CFG": OLD_RECORD}
        runs = [machines.run(PROGRAM, machine, files=files, stdout=True)]
        if machines.get(machine).emulator == "dosbox" and machine != "hercules":
            runs.append(machines.run(PROGRAM, machine, files=files))
        for r in runs:
            self.assertEqual(r.exit_code, 0)
            self.assertEqual({n: d for n, d in r.files.items() if n != PROGRAM}, {"VCFG.DAT": VCFG.read_bytes(),
                                                                                   "VMODE.CFG": OLD_RECORD})
        self.assertEqual(runs[0].stdout, BANNER + b"\r\n" + NO_VGA + b"\r\n")
        if len(runs) > 1:
            self.check_screen(runs[1], [BANNER, NO_VGA], DEFAULT_ATTR)

    def check_short_picture(self, machine):
        """A VCFG.DAT too short for its header and palette: the run-time
        error report (100, a read short of what it needs) in text mode under
        the banner, exit code 100, no VMODE.CFG."""
        r = machines.run(PROGRAM, machine, files={"VCFG.DAT": VCFG.read_bytes()[:300]})
        self.assertEqual(r.exit_code, 100)
        self.assertEqual(r.screen.mode, 0x03)
        self.assertEqual(r.screen.rows[0].rstrip(), BANNER.decode())
        self.assertRegex(r.screen.rows[1].rstrip(), r"\ARuntime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.\Z")
        self.assertEqual(r.screen.text().count("\n"), 1)
        self.assertNotIn("VMODE.CFG", r.files)

    def wait_for_frame(self, vm, expected):
        """Takes QEMU screendumps until one equals `expected` (the menu is
        drawn into the visible screen while it is dumped, so a dump can catch
        a frame half copied); fails with the differing pixels of the last one
        when the run's time is up."""
        last = None
        try:
            while True:
                last = vm.screendump()
                if last.rgb == expected.rgb:
                    return
                vm.pause(0.05)
        except Exception as e:
            raise AssertionError(f"QEMU's screen never showed the previewer's frame ({e}); "
                                 f"{harness.frame_difference(last, expected)}") from None


def pcsim_keys(keys):
    """The previewer's key script for `keys`: Ctrl-C is the byte 03h; a
    Ctrl-Break reaches no program under FreeDOS (its console driver drops
    the word the BIOS leaves), nor does a callable key's own key here."""
    script = []
    for k in keys:
        if k in ("ctrl-c", CTRL_C):
            script.append("0x03")
        elif not callable(k) and k != CTRL_BREAK:
            script.append(k.lower())
    return " ".join(script)


def previewer_frame(machine, keys, card=None):
    """The last frame the previewer shows for `keys` on the machine's capture
    (or on `card`, a capture's name or path, replayed on the machine),
    as the machine's emulator shows mode 13h (a harness.Frame): 640x400, each
    pixel doubled, the DAC's 6-bit values widened to 8 bits by the runner's
    `widen` (QEMU: v << 2, plus 3 when v is odd; DOSBox-X: (v << 2) | (v >> 4))."""
    import png  # Debian's python3-png
    work = Path(tempfile.mkdtemp(prefix="frame-"))
    try:
        shutil.copyfile(VCFG, work / "VCFG.DAT")
        r = subprocess.run([os.environ.get("PCSIM", str(harness.REPO / "build/host/tools/pcsim/pcsim")), "modesetup",
                            "--card", str(card or machines.get(machine).capture), "--keys", pcsim_keys(keys),
                            "--dir", str(work), "--frames", str(work / "frames")], capture_output=True, text=True)
        if r.returncode != 3:  # the script ran out with the menu shown
            raise AssertionError(f"the previewer ended with {r.returncode}: {r.stdout}{r.stderr}")
        last = sorted((work / "frames").glob("frame-*.png"))[-1]
        with open(last, "rb") as f:
            width, height, rows, info = png.Reader(file=f).read()
            rows = list(rows)
        # The PNG's palette holds the DAC rounded to 8 bits; back to 6 bits.
        dac = [tuple((c * 63 + 127) // 255 for c in rgb[:3]) for rgb in info["palette"]]
        widen = machines.runner(machine).widen
        widened = [bytes(widen(v) for v in rgb) for rgb in dac]
        out = bytearray()
        for row in rows:
            line = b"".join(widened[i] * 2 for i in row)
            out += line + line
        return harness.Frame(2 * width, 2 * height, bytes(out))
    finally:
        shutil.rmtree(work, ignore_errors=True)


MACHINE_OF = {"test_bochs_vbe_control_word_at_start": "bochs_vbe", "test_qemu_std_break_checking_back_on": "qemu_std"}
for _name, _case in CASES.items():
    setattr(ModeSetup, f"test_{_name}", lambda self, c=_case: self.run_case(c))
    MACHINE_OF[f"test_{_name}"] = _case.machine
for _machine in machines.MACHINES.values():
    if not _machine.vga and _machine.emulator in machines.END_TO_END:
        setattr(ModeSetup, f"test_{_machine.name}_no_vga", lambda self, m=_machine.name: self.check_no_vga(m))
        MACHINE_OF[f"test_{_machine.name}_no_vga"] = _machine.name
for _machine in ("svga_s3", "qemu_std"):
    setattr(ModeSetup, f"test_{_machine}_short_picture", lambda self, m=_machine: self.check_short_picture(m))
    MACHINE_OF[f"test_{_machine}_short_picture"] = _machine


if __name__ == "__main__":
    sys.exit(machines.test_main(ModeSetup, MACHINE_OF))
