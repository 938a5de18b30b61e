#!/usr/bin/env python3
"""Captures what each machine's VBE BIOS answers: VBEDUMP.COM (build/dos/,
make dos) on every captured machine of machines.py, into
tests/fixtures/captures/NAME.vbecap.

    python3 tests/dosbox/capture.py               rewrite the captures
    python3 tests/dosbox/capture.py --check       compare fresh captures with the stored ones
    python3 tests/dosbox/capture.py --only NAME   just these machines (repeatable)
    python3 tests/dosbox/capture.py --emulator E  just the machines of one emulator
    python3 tests/dosbox/capture.py --jobs N      at most N emulators at once (default: one a CPU)
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from concurrent.futures import ThreadPoolExecutor

import machines
import vbecap

# The BIOS answers do not depend on the speed; the dump's 2 x 1025 mode
# calls with their fill and compare loops take 4 s at DOSBox's default 3000.
OPTIONS = {"dosbox": {"cycles": 30000}, "dosboxx": {"cycles": 30000}}


def capture(machine):
    r = machines.run("VBEDUMP.COM", machine, **OPTIONS.get(machines.get(machine).emulator, {}))
    if r.exit_code != 0:
        raise RuntimeError(f"VBEDUMP.COM ended with exit code {r.exit_code} on {machine}")
    data = r.files["VBECAP.BIN"]
    cap = vbecap.parse(data)
    answered = sum(ax == 0x004F for ax, _ in cap.modes)
    with_block = sum(block is not None for _, block in cap.modes)
    line = f"VBECAP.BIN: {answered} modes answered, {with_block} with a block"
    if machines.get(machine).video_bios and line not in r.screen.text().splitlines():
        raise RuntimeError(f"VBEDUMP.COM on {machine} did not print {line!r}:\n{r.screen.text()}")
    return data


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the stored captures instead of writing")
    ap.add_argument("--only", action="append", choices=machines.names(), help="capture only this machine")
    ap.add_argument("--emulator", help="capture only the machines of this emulator (dosbox, qemu, dosboxx)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="emulators run at once")
    a = ap.parse_args()
    check = a.check
    names = a.only or machines.names(a.emulator)
    if not names:
        ap.error(f"no captured machine of the emulator {a.emulator!r}")
    with ThreadPoolExecutor(max(1, min(len(names), a.jobs))) as pool:
        fresh = dict(zip(names, pool.map(capture, names)))
    failed = False
    for machine, data in fresh.items():
        path = vbecap.CAPTURES / f"{machines.get(machine).capture}.vbecap"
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
