#!/usr/bin/env python3
"""Captures what the emulators' VBE BIOSes answer: VBEDUMP.COM (build/dos/,
make dos) on each machine type of DOSBox 0.74 and of DOSBox-X, cputype=386,
into tests/fixtures/captures/MACHINE.vbecap.

    python3 tests/dosbox/capture.py            rewrite the captures
    python3 tests/dosbox/capture.py --check    compare fresh captures with the stored ones
    ... --emulator dosboxx                     only the machines of one emulator (dosbox, dosboxx)
"""

import argparse
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from concurrent.futures import ThreadPoolExecutor

import dosbox
import dosboxx
import vbecap

# Emulator -> the runner that starts it and its captured machines.
EMULATORS = {"dosbox": (dosbox.run, ("svga_s3", "vesa_oldvbe", "vesa_nolfb", "vgaonly")),
             "dosboxx": (dosboxx.run, tuple(dosboxx.MACHINES))}
RUNNERS = {m: run for run, machines in EMULATORS.values() for m in machines}
# The BIOS answers do not depend on the speed; the dump's 2 x 1025 mode
# calls with their fill and compare loops take 4 s at the default 3000.
CYCLES = 30000


def capture(machine):
    r = RUNNERS[machine]("VBEDUMP.COM", machine=machine, cycles=CYCLES)
    if r.exit_code != 0:
        raise dosbox.DosboxError(f"VBEDUMP.COM ended with exit code {r.exit_code} on {machine}")
    data = r.files["VBECAP.BIN"]
    cap = vbecap.parse(data)
    answered = sum(ax == 0x004F for ax, _ in cap.modes)
    with_block = sum(block is not None for _, block in cap.modes)
    line = f"VBECAP.BIN: {answered} modes answered, {with_block} with a block"
    if line not in r.screen.text().splitlines():
        raise dosbox.DosboxError(f"VBEDUMP.COM on {machine} did not print {line!r}:\n{r.screen.text()}")
    return data


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the stored captures instead of writing")
    ap.add_argument("--emulator", choices=EMULATORS, help="only this emulator's machines")
    args = ap.parse_args()
    check = args.check
    machines = EMULATORS[args.emulator][1] if args.emulator else tuple(RUNNERS)
    with ThreadPoolExecutor(len(machines)) as pool:
        fresh = dict(zip(machines, pool.map(capture, machines)))
    failed = False
    for machine, data in fresh.items():
        path = vbecap.CAPTURES / f"{machine}.vbecap"
        if check:
            same = path.is_file() and path.read_bytes() == data
            failed |= not same
            print(f"{machine}: {'same as' if same else 'DIFFERS from'} {path}")
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            print(f"{machine}: {len(data)} bytes -> {path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
