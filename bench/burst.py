#!/usr/bin/env python3
"""The retraces MODESETU.COM spends per key when the keys are already waiting.

In DOSBox (svga_s3) at each fixed cycle rate, runs with keys on redirected
standard input (no 15-key limit there), each ended by Enter.  A batch file on
C: brackets the program with TICKS.COM, which reads the BIOS tick counter
(0040h:006Ch, 18.2065 Hz of emulated time): `TICKS /W` first waits for a
tick's edge, so each run starts on one; after the program a second TICKS
reads the count again.  The emulated time of N keys is the difference of two
runs' counts that differ by those N keys; over N and one frame (1 / 70.09 Hz)
it gives the retraces per key.  Two figures:

  N Down keys     N Down keys then Enter, against Enter alone.  After as many
                  Downs as the mode table has entries the selection stays on
                  the last one, where the menu shows only 7 of its 13 rows
                  (cheaper frames), so this mixes both kinds of frame.
  full window     6 Downs (the selection on row 6, every row of the window
                  shown, as in the menu-frame figure of dosbench.py), then N
                  keys alternately Down and Up, then Enter, against the 6
                  Downs and Enter alone: the steady cost per key.

Uncertainty: each run's end is known to one tick, and where a run's start
falls in a frame shifts its retraces by up to one frame, so a figure is good
to about (1 tick + 1 frame) / N, which the report prints.

  one-byte keys   as "full window", with the upper-case letters P and H,
                  which act as Down and Up and arrive as one byte each.
  P keys          6 Downs, then N upper-case P (Down, one byte each): the
                  selection walks to the end of the table and stays there.

The run with Enter alone is also given whole: from the tick's edge before
MODESETU.COM starts to its end (start-up, one menu frame, the fade-out).

A Down (or Up) key arrives as two bytes (00h, then the scan code) and the
menu loop draws and waits once per byte read, so the report also gives
retraces per byte read; a letter key is one byte, one pass of the loop.

    python3 bench/burst.py [CYCLES...] [--keys N]      (default 3000 6000, N = 100)
"""

import argparse
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "dosbox"))
import dosbox  # noqa: E402
import harness  # noqa: E402

TICK_HZ = 1193182 / 65536
FRAME_HZ = 70.09
TICKS_PER_DAY = 0x1800B0  # the BIOS counter goes back to 0 at midnight

BATCH = "\r\n".join(["@echo off", "TICKS.COM /W T0.TXT", "MODESETU.COM < KEYS.BIN", "TICKS.COM T1.TXT", ""])


def program_files():
    """The programs and the picture from build/dos/, read once so that every run
    of a measurement gets the same bytes even if build/dos/ is rebuilt meanwhile."""
    files = {}
    for name in ("TICKS.COM", "MODESETU.COM", "VCFG.DAT"):
        files[name] = harness.dos_file(name, dosbox.DosboxError).read_bytes()
    return files


def emulated_ticks(cycles, keys, programs, machine="svga_s3"):
    """Ticks of emulated time from a tick's edge to the end of MODESETU.COM with
    `keys` (names) and then Enter waiting on its standard input."""
    files = dict(programs, **{"BURST.BAT": BATCH.encode("ascii"), "KEYS.BIN": harness.stdin_bytes(*keys, "Enter")})
    r = dosbox.run("CALL BURST.BAT", files=files, machine=machine, cycles=cycles, timeout=120)
    if "VMODE.CFG" not in r.files:
        raise dosbox.DosboxError(f"MODESETU.COM saved no VMODE.CFG at cycles {cycles} with {len(keys)} keys "
                                 f"(it did not take the keys as expected); screen:\n{r.screen.text()}")
    try:
        t0, t1 = (int(r.files[f"T{i}.TXT"].decode().split()[0]) for i in (0, 1))
    except (KeyError, ValueError, IndexError) as e:
        raise dosbox.DosboxError(f"no tick counts from TICKS.COM ({e})")
    return (t1 - t0) % TICKS_PER_DAY


RETRACES_GOAL = 1.05  # per one-byte key, at every rate measured
FULL_WINDOW_ROW = 6  # the selection there shows all 13 rows of the window (tables of 14 modes and more)


def scenarios(n):
    """name -> (keys of the measured run, keys of the run it is compared with)."""
    prefix = ["Down"] * FULL_WINDOW_ROW
    return {
        "N Down keys": (["Down"] * n, []),
        "full window": (prefix + [("Down", "Up")[i % 2] for i in range(n)], prefix),
        "one-byte keys": (prefix + [("P", "H")[i % 2] for i in range(n)], prefix),
        "P keys": (prefix + ["P"] * n, prefix),
    }


def measure(rates, n, machine="svga_s3"):
    """{(scenario, rate): (retraces per key, milliseconds per key)} and
    {rate: seconds of the whole run with Enter alone}, all runs in parallel."""
    programs = program_files()
    runs = sorted({(rate, tuple(keys)) for rate in rates for pair in scenarios(n).values() for keys in pair})
    with ThreadPoolExecutor(max_workers=len(runs)) as pool:
        ticks = dict(zip(runs, pool.map(lambda run: emulated_ticks(run[0], list(run[1]), programs, machine), runs)))
    out = {}
    for name, (keys, base) in scenarios(n).items():
        for rate in rates:
            seconds = (ticks[(rate, tuple(keys))] - ticks[(rate, tuple(base))]) / TICK_HZ
            out[(name, rate)] = (seconds / n * FRAME_HZ, seconds / n * 1000)
    return out, {rate: ticks[(rate, ())] / TICK_HZ for rate in rates}


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("rates", nargs="*", type=int, default=[3000, 6000])
    ap.add_argument("--keys", type=int, default=100, help="keys measured (default 100)")
    ap.add_argument("--machine", default="svga_s3", choices=dosbox.MACHINES)
    a = ap.parse_args(argv)
    if a.keys < 1:
        ap.error("--keys must be at least 1")
    figures, enter_alone = measure(a.rates, a.keys, a.machine)
    error = (FRAME_HZ / TICK_HZ + 1) / a.keys
    print(f"MODESETU.COM with the keys already waiting: {a.machine}, N = {a.keys} keys on redirected standard input,\n"
          f"then Enter; emulated time by the BIOS tick counter, each figure good to +-{error:.2f} retraces per key")
    labels = {"N Down keys": f"{a.keys} Down keys vs Enter alone",
              "full window": f"full window: {a.keys} Down/Up at row {FULL_WINDOW_ROW}",
              "one-byte keys": f"full window: {a.keys} P/H at row {FULL_WINDOW_ROW}",
              "P keys": f"{a.keys} P from row {FULL_WINDOW_ROW}"}
    for name, label in labels.items():
        bytes_per_key = 1 if name in ("one-byte keys", "P keys") else 2
        for rate in a.rates:
            retraces, ms = figures[(name, rate)]
            print(f"  {label:<36} cycles=fixed {rate:<6} {retraces:5.2f} retraces per key "
                  f"({retraces / bytes_per_key:.2f} per byte read), {ms:6.1f} ms per key")
    for name in labels:
        print(f"  retraces per key, {name}: " +
              ", ".join(f"at {rate}: {figures[(name, rate)][0]:.1f}" for rate in a.rates))
    print("  whole run with Enter at once (start-up, a menu frame, the fade-out): " +
          ", ".join(f"at {rate}: {enter_alone[rate]:.2f} s" for rate in a.rates) + f" (+-{1 / TICK_HZ:.3f} s)")
    worst = max(figures[(name, rate)][0] for name in ("one-byte keys", "P keys") for rate in a.rates)
    print(f"goal: retraces per upper-case P key (P alone and P/H), worst over the rates: {worst:.2f} "
          f"({'within' if worst <= RETRACES_GOAL else 'over'} {RETRACES_GOAL})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
