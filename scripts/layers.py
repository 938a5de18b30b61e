#!/usr/bin/env python3
"""Checks that every #include of the layered folders runs down the layer
picture of docs/ARCHITECTURE.md (its first code block under "## Layers").

A row of the picture names one or more parts, each a folder or a file
prefix standing between runs of two or more blanks (`gfx/`, `gfx/slots`);
a file belongs to the part with the longest prefix of its path, a row
without a part continues the one above, and every row below the dashed
line is one layer, the platform.  A file of a part may include a file of
its own part or of a part in a lower row; anything else (a part in its own
row or above, or a file of no part: the tools and tests stand above all)
is an arrow up.  Includes are resolved as the builds find them: beside the
including file, then from the repository root, platform/, platform/dos/
and platform/host/ (the per-target hw.h is found in both).

  scripts/layers.py [ROOT]     prints the arrows up; exit status 1 if any
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
SEARCH = ["", "platform", "platform/dos", "platform/host"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PART = re.compile(r"[a-z]+/[\w./]*")


def picture():
    """The parts of the picture: each its row's depth (0 = top) and its
    group (itself; below the line, the platform as a whole)."""
    text = (ROOT / "docs/ARCHITECTURE.md").read_text()
    block = re.search(r"^## Layers\n+```\n(.*?)^```", text, re.M | re.S)
    if not block:
        sys.exit("docs/ARCHITECTURE.md: no picture under '## Layers'")
    parts, depth, below = {}, -1, False
    for line in block.group(1).splitlines():
        if re.fullmatch(r"\s*-{10,}\s*", line):
            below, depth = True, depth + 1
            continue
        names = [w for w in re.split(r"\s{2,}", line.strip()) if PART.fullmatch(w)]
        if names and not below:
            depth += 1
        for name in names:
            parts[name] = (depth, "platform" if below else name)
    return parts


def part_of(path, parts):
    best = max((p for p in parts if path.startswith(p)), key=len, default=None)
    return best


def resolve(including, name):
    for base in [including.parent] + [ROOT / s for s in SEARCH]:
        found = (base / name).resolve()
        if found.is_file():
            yield found.relative_to(ROOT).as_posix()
            if base != including.parent:
                continue
            return


def main():
    parts = picture()
    tops = sorted({p.split("/")[0] for p in parts})
    arrows = 0
    for top in tops:
        for path in sorted((ROOT / top).rglob("*")):
            if path.suffix not in {".h", ".cpp", ".c", ".S"}:
                continue
            rel = path.relative_to(ROOT).as_posix()
            mine = part_of(rel, parts)
            if mine is None:
                continue
            for name in INCLUDE.findall(path.read_text()):
                targets = list(resolve(path, name))
                if not targets:
                    print(f"{rel}: #include \"{name}\" not found")
                    arrows += 1
                for target in targets:
                    theirs = part_of(target, parts)
                    if theirs is not None and (parts[theirs][1] == parts[mine][1] or parts[theirs][0] > parts[mine][0]):
                        continue
                    where = f"{theirs} (row {parts[theirs][0]})" if theirs else "no part of the picture"
                    print(f"{rel} ({mine}, row {parts[mine][0]}): #include \"{name}\" -> {target}: {where}")
                    arrows += 1
    print(f"{arrows} arrows up" if arrows else f"every include runs down the picture ({', '.join(parts)})")
    return 1 if arrows else 0


if __name__ == "__main__":
    sys.exit(main())
