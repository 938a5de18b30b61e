#!/usr/bin/env python3
"""VMODE.CFG files as MODESETU.COM (build/dos/, make dos) writes them in
DOSBox, kept in tests/fixtures/vmodecfg/ for the host tests of the engines'
reader (engine/vmodecfg.h): one file per machine and keys.

    python3 tests/dosbox/vmodecfg_files.py            rewrite the files
    python3 tests/dosbox/vmodecfg_files.py --check    compare fresh files with the stored ones
"""

import argparse
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from concurrent.futures import ThreadPoolExecutor

import dosbox
import harness

FILES = harness.REPO / "tests" / "fixtures" / "vmodecfg"
# (machine, keys): the file is MACHINE-KEY-KEY....cfg.
CASES = (
    ("svga_s3", ("Enter",)),
    ("svga_s3", ("Down", "Down", "Right", "Enter")),
    ("vesa_oldvbe", ("Down", "Enter")),
    ("vesa_nolfb", ("Down", "Right", "Enter")),
    ("vgaonly", ("Right", "Enter")),
)


def name(machine, keys):
    return "-".join((machine,) + tuple(k.lower() for k in keys)) + ".cfg"


def written(case):
    machine, keys = case
    r = dosbox.run("MODESETU.COM", files=[harness.DOS_DIR / "VCFG.DAT"], machine=machine, keys=keys, cycles=30000)
    if r.exit_code != 0 or "VMODE.CFG" not in r.files:
        raise dosbox.DosboxError(f"MODESETU.COM wrote no VMODE.CFG on {machine} with {keys}:\n{r.screen.text()}")
    return r.files["VMODE.CFG"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the stored files instead of writing")
    check = ap.parse_args().check
    with ThreadPoolExecutor(len(CASES)) as pool:
        fresh = dict(zip((name(*c) for c in CASES), pool.map(written, CASES)))
    failed = False
    for n, data in fresh.items():
        path = FILES / n
        if check:
            same = path.is_file() and path.read_bytes() == data
            failed |= not same
            print(f"{n}: {'same as' if same else 'DIFFERS from'} {path}")
        else:
            FILES.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            print(f"{n}: {data.hex(' ')}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
