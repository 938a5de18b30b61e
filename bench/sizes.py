#!/usr/bin/env python3
"""Prints the sizes of the two DOS programs in build/dos/ (make dos) against
their budgets: MODESETU.COM 8 KiB, VBEDETEC.COM 1.5 KiB."""

import os
import sys
from pathlib import Path

DOS_DIR = Path(os.environ.get("VMODE_DOS_DIR", Path(__file__).resolve().parents[1] / "build" / "dos"))
BUDGETS = {"MODESETU.COM": (8192, "8 KiB"), "VBEDETEC.COM": (1536, "1.5 KiB")}


def main():
    print("Program sizes (build/dos/)")
    missing = False
    for name, (budget, shown) in BUDGETS.items():
        path = DOS_DIR / name
        if not path.is_file():
            print(f"  {name:<13} missing: build the DOS programs first (make dos)")
            missing = True
            continue
        size = path.stat().st_size
        verdict = f"{budget - size:,} bytes to spare" if size <= budget else f"{size - budget:,} bytes over"
        print(f"  {name:<13} {size:6,} bytes  ({100 * size / budget:5.1f}% of {shown} = {budget:,}: {verdict})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
