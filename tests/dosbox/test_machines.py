#!/usr/bin/env python3
"""The words of the machine list (machines.py) against the facts: every
claim a machine's video BIOS description makes about what its BIOS answers
is checked against the machine's capture (VBE version, no VBE, video memory,
linear frame buffer, the depths of its modes), and the emulator's options it
names against how the machine is started; the README's table of tested
machines is the one `machines.py --table` prints.  Wording that looks like such a
claim but is none of the known forms fails too, so that it gets a check.

    python3 tests/dosbox/test_machines.py
"""

import re
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import machines
import vbecap

LFB_BIT = 0x80  # mode attributes: a linear frame buffer


def modes_with_block(capture):
    return [block for ax, block in capture.modes if ax == 0x004F and block is not None]


def lfb_modes(capture):
    return [b for b in modes_with_block(capture) if b[0] & LFB_BIT]


def version(capture):
    c = capture.controller
    return None if c is None else (c[5], c[4])


def memory_mb(capture):
    c = capture.controller
    return None if c is None else (c[18] | c[19] << 8) * 64 / 1024


# Claims about what the BIOS answers: a pattern, and what the capture must
# show for the words matched (the match -> (true?, the fact seen)).
CAPTURE_CLAIMS = (
    (r"\bno VBE\b|\bINT 10h answers nothing\b",
     lambda m, c: (c.controller is None, f"AX {c.controller_ax:04X}h, block {'none' if c.controller is None else 'written'}")),
    (r"\bVBE (\d)\.(\d)\b",
     lambda m, c: (version(c) == (int(m[1]), int(m[2])), f"VBE {'%d.%d' % version(c) if version(c) else 'none'}")),
    (r"\bwithout linear frame buffer\b",
     lambda m, c: (not lfb_modes(c), f"{len(lfb_modes(c))} of {len(modes_with_block(c))} modes with one")),
    (r"\ba linear frame buffer on (\d+) of (\d+) modes\b",
     lambda m, c: ((len(lfb_modes(c)), len(modes_with_block(c))) == (int(m[1]), int(m[2])),
                   f"{len(lfb_modes(c))} of {len(modes_with_block(c))} modes with one")),
    (r"\bwith (\d+) MB\b", lambda m, c: (memory_mb(c) == int(m[1]), f"{memory_mb(c)} MB")),
    (r"\b(\d+)-bit modes\b",
     lambda m, c: (any(b[25] == int(m[1]) for b in modes_with_block(c)),
                   f"depths {sorted(set(b[25] for b in modes_with_block(c)))}")),
)

# Claims about how the emulator starts the machine (QEMU's options, the ROM file).
START_CLAIMS = (
    (r"-vga (\w+)", lambda m, start: any(a == "-vga" and b == m[1] for a, b in zip(start, start[1:]))),
    (r"-device ([\w-]+)", lambda m, start: any(a == "-device" and b.split(",")[0] == m[1]
                                               for a, b in zip(start, start[1:]))),
    # The ROM file, as QEMU (romfile=) or Bochs (vgaromimage: file=) is given it.
    (r"\b(vgabios(?:\.\w+)?\.bin)\b", lambda m, start: any(f"{machines.VGABIOS}/{m[1]}" in a for a in start)),
)

# What is left of a description once the known claims are taken out must not
# look like a claim of its own.
UNCHECKED = r"frame buffer|\bVBE \d|\d+ ?[MK]B\b|\d+-bit|answers nothing|\bno VBE\b"


def problems(machine):
    """What is wrong with the words of `machine`, one line each."""
    found, text = [], machine.bios
    capture = vbecap.load(machine.capture) if machine.captured else None
    for pattern, holds in CAPTURE_CLAIMS:
        for m in re.finditer(pattern, machine.bios):
            text = text.replace(m[0], "")
            if capture is None:
                found.append(f"'{m[0]}': no capture to check it against")
                continue
            true, seen = holds(m, capture)
            if not true:
                found.append(f"'{m[0]}', but the capture has {seen}")
    start = (machine.start,) if isinstance(machine.start, str) else tuple(machine.start)
    for pattern, holds in START_CLAIMS:
        for m in re.finditer(pattern, machine.bios):
            text = text.replace(m[0], "")
            if not holds(m, start):
                found.append(f"'{m[0]}', but it starts with {' '.join(start)}")
    for m in re.finditer(UNCHECKED, text):
        found.append(f"'{m[0]}' in '{machine.bios}' is a claim no check knows: give it a form of test_machines.py")
    return found


class Machines(unittest.TestCase):
    def test_every_description_holds(self):
        for name, machine in machines.MACHINES.items():
            with self.subTest(machine=name):
                self.assertEqual(problems(machine), [])

    def test_the_readme_table_is_the_list(self):
        readme = (machines.REPO / "README.md").read_text()
        self.assertIn(machines.table(), readme, "README.md's table of tested machines: python3 tests/dosbox/machines.py --table")

    def test_the_checks_catch_wrong_words(self):
        # The words once given to vesa_oldvbe, whose capture flags a linear
        # frame buffer on 16 of its 19 modes, and others no capture bears out.
        wrong = {  # the words, and how many of them are wrong
            "vesa_oldvbe": ("DOSBox S3, VBE 1.2 without linear frame buffer", 1),
            "svga_s3": ("DOSBox S3 Trio64 VBE 3.0 with 4 MB (24-bit modes)", 3),
            "vgaonly": ("DOSBox VGA, a linear frame buffer on 3 of 5 modes", 1),
            "qemu_std": ("SeaBIOS VGA BIOS, -vga cirrus, no VBE", 2),
            "qemu_lgpl_cirrus": ("LGPL VGA BIOS vgabios.stdvga.bin on -device VGA, 8 MB", 3),
        }
        for name, (bios, count) in wrong.items():
            with self.subTest(machine=name):
                m = machines.get(name)
                fake = machines.Machine(m.name, m.emulator, m.dos, bios, m.start, m.captured, m.video_bios)
                self.assertEqual(len(problems(fake)), count, problems(fake))

if __name__ == "__main__":
    unittest.main(verbosity=2)
