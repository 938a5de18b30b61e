#!/usr/bin/env python3
"""Runs DOSBENCH.COM in DOSBox at fixed cycle rates and prints the emulated
cycles of each operation: repetitions over BIOS ticks (18.2065 Hz) at a
known rate of `cycles` per millisecond.  The rates run in parallel."""

import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "dosbox"))
import dosbox  # noqa: E402
import harness  # noqa: E402

TICK_HZ = 1193182 / 65536


def measure(cycles, machine="svga_s3"):
    r = dosbox.run("DOSBENCH.COM", files=[harness.DOS_DIR / "DOSBENCH.COM", harness.DOS_DIR / "VCFG.DAT"],
                   machine=machine, cycles=cycles, timeout=120)
    figures = {}
    for line in r.files["BENCH.OUT"].decode().split("\r\n"):
        if not line:
            continue
        name, reps, ticks = line.split()
        seconds = int(ticks) / TICK_HZ / int(reps)
        figures[name] = (round(seconds * cycles * 1000), seconds)
    # The blur's repetitions each put the intro screen back first.
    blur, restore = figures.pop("blur"), figures.pop("restore")
    figures["blur"] = (blur[0] - restore[0], blur[1] - restore[1])
    return figures


LABELS = {
    "fill": "FillScreen", "copy": "CopyScreen to A000h", "wait": "WaitRetrace (one frame)",
    "blur": "BlurScreen of the intro screen", "load": "LoadPicture of VCFG.DAT", "scan": "ScanModes",
    "draw": "DrawMenu, all 13 rows", "key": "menu frame after a key (P/H)",
    "show": "ShowMenu after a key (the rows' box)",
    "pass": "menu pass after a key (+ copy + wait)", "startup": "start-up to the first menu frame",
}
STARTUP_GOAL = 0.15  # seconds at 3000 cycles


def main():
    rates = [int(a) for a in sys.argv[1:]] or [3000, 6000]
    # One DOSBox per rate, side by side: the figures are emulated time, which
    # other processes on the host do not change.
    with ThreadPoolExecutor(max_workers=len(rates)) as pool:
        results = dict(zip(rates, pool.map(measure, rates)))
    print("%-42s" % "DOSBox cycles per operation" + "".join("%22s" % ("fixed %d" % r) for r in rates))
    for key, label in LABELS.items():
        cells = "".join("%22s" % ("%d (%.1f ms)" % (results[r][key][0], results[r][key][1] * 1000)) for r in rates)
        print("%-42s%s" % (label, cells))
    if 3000 in results:
        seconds = results[3000]["startup"][1]
        print(f"goal: start-up to the first menu frame at cycles=fixed 3000: {seconds:.3f} s "
              f"({'within' if seconds <= STARTUP_GOAL else 'over'} {STARTUP_GOAL} s)")


if __name__ == "__main__":
    main()
