#!/usr/bin/env python3
"""VBEPLAY.COM in DOSBox: the card of a capture replayed as the VBE BIOS.
VBEDUMP.COM run under it must capture exactly the replayed capture again,
for every capture in tests/fixtures/captures/ (the same answers, the same
blocks, and no block where the card wrote none); a file that is no capture
is refused, nothing stays resident, and VBEDUMP.COM then captures DOSBox's
own card.

    python3 tests/dosbox/test_vbeplay.py [VbePlay.test_qemu_std ...]
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import dosbox
import harness
import machines
import vbecap

MACHINE = "svga_s3"
CYCLES = 30_000
CARDS = sorted(p.stem for p in vbecap.CAPTURES.glob("*.vbecap"))


def replay(card_bytes, name="CARD.BIN"):
    """VBEPLAY.COM NAME, then VBEDUMP.COM, in one DOSBox run: its Result."""
    batch = f"@echo off\r\nVBEPLAY.COM {name}\r\nVBEDUMP.COM\r\n".encode("ascii")
    files = {"T.BAT": batch, name: card_bytes, "VBEPLAY.COM": harness.dos_file("VBEPLAY.COM", dosbox.DosboxError),
             "VBEDUMP.COM": harness.dos_file("VBEDUMP.COM", dosbox.DosboxError)}
    return dosbox.run("call T.BAT", files=files, machine=MACHINE, cycles=CYCLES)


class VbePlay(unittest.TestCase):
    def check_replayed(self, card):
        captured = (vbecap.CAPTURES / f"{card}.vbecap").read_bytes()
        r = replay(captured)
        self.assertIn("VBEPLAY: the card of the capture answers the VBE calls now", r.screen.text())
        self.assertEqual(r.files["VBECAP.BIN"], captured)

    def test_refuses_what_is_no_capture(self):
        r = replay(harness.dos_file("VCFG.DAT", dosbox.DosboxError).read_bytes(), name="VCFG.DAT")
        self.assertIn("VBEPLAY: VCFG.DAT: not a capture (no VBECAP1)", r.screen.text())
        self.assertEqual(r.files["VBECAP.BIN"], (vbecap.CAPTURES / f"{MACHINE}.vbecap").read_bytes())


for _card in CARDS:
    setattr(VbePlay, f"test_{_card}", lambda self, c=_card: self.check_replayed(c))


if __name__ == "__main__":
    sys.exit(machines.test_main(VbePlay, {}, default=MACHINE, prefix="vbeplay"))
