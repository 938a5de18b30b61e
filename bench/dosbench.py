#!/usr/bin/env python3
"""Runs DOSBENCH.COM in DOSBox at fixed cycle rates and prints the emulated
cycles of each operation: repetitions over BIOS ticks (18.2065 Hz) at a
known rate of `cycles` per millisecond.  The rates run in parallel."""

import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "dosbox"))
import dosbox  # noqa: E402

TICK_HZ = 1193182 / 65536


def measure(cycles, machine="svga_s3"):
    r = dosbox.run("DOSBENCH.COM", files=[dosbox.DOS_DIR / "DOSBENCH.COM", dosbox.DOS_DIR / "VCFG.DAT"],
                   machine=machine, cycles=cycles, timeout=120)
    figures = {}
    for line in r.files["BENCH.OUT"].decode().split("\r\n"):
        if not line:
            continue
        name, reps, ticks = line.split()
        seconds = int(ticks) / TICK_HZ / int(reps)
        figures[name] = (round(seconds * cycles * 1000), seconds)
    return figures


LABELS = {
    "fill": "FillScreen", "copy": "CopyScreen to A000h", "blur": "BlurScreen",
    "load": "LoadPicture of VCFG.DAT", "scan": "ScanModes", "frame": "one menu frame (DrawMenu + CopyScreen)",
    "startup": "start-up to the first menu frame",
}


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


if __name__ == "__main__":
    main()
