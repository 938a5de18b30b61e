#!/usr/bin/env python3
"""Prints the sizes of the two DOS programs (make dos: BUILD/dos/, or
VMODE_DOS_DIR) against their budgets.  The budgets are those the link
enforces: the BUDGET of each program's dos_program call in cmake/dos.cmake."""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "dosbox"))
import harness  # noqa: E402  (where the DOS programs are: harness.DOS_DIR)

REPO = harness.REPO
DOS_DIR = harness.DOS_DIR


def budgets():
    """{NAME.COM: bytes} from cmake/dos.cmake."""
    text = (REPO / "cmake" / "dos.cmake").read_text()
    return {f"{name}.COM": int(size) for name, size in re.findall(r"^dos_program\((\w+) \w+ BUDGET (\d+) ", text, re.M)}


def shown(budget):
    kib = budget / 1024
    return f"{kib:g} KiB"


def main():
    print(f"Program sizes ({DOS_DIR})")
    missing = False
    for name, budget in budgets().items():
        path = DOS_DIR / name
        if not path.is_file():
            print(f"  {name:<13} missing: build the DOS programs first (make dos)")
            missing = True
            continue
        size = path.stat().st_size
        verdict = f"{budget - size:,} bytes to spare" if size <= budget else f"{size - budget:,} bytes over"
        print(f"  {name:<13} {size:6,} bytes  ({100 * size / budget:5.1f}% of {shown(budget)} = {budget:,}: {verdict})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
