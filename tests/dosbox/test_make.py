#!/usr/bin/env python3
"""The Makefile as a user meets it: `make help` lists every target, one line
each, from the Makefile's own header, a build folder of any name
(BUILD=out) is ignored by git, and every program `make dos` builds is named
where a user looks for it (README's `make dos` row, the architecture's table
of programs and tools).

    python3 tests/dosbox/test_make.py
"""

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import machines

MAKEFILE = machines.REPO / "Makefile"


def make(*args, cwd=machines.REPO):
    return subprocess.run(["make", "--no-print-directory", "-C", str(cwd), *args], capture_output=True, text=True,
                          check=True).stdout


class Make(unittest.TestCase):
    def test_help_lists_every_target_once(self):
        lines = make("help").splitlines()
        phony = re.search(r"^\.PHONY:(.*)$", MAKEFILE.read_text(), re.M)[1].split()
        # "make TARGET  what it does", or plain "make  what it does".
        forms = [re.match(r"make(?: (\S+))?\s{2,}\S", line) for line in lines]
        self.assertTrue(all(forms), lines)
        listed = [m[1] or "" for m in forms]
        # `all` is plain `make`.
        self.assertEqual(sorted(listed), sorted("" if t == "all" else t for t in phony))
        for line in lines:
            self.assertLessEqual(len(line), 120, line)

    def test_a_build_folder_ignores_itself(self):
        with tempfile.TemporaryDirectory(prefix="make-") as tmp:
            subprocess.run(["git", "init", "-q", tmp], check=True)
            out = Path(tmp) / "out"
            make(f"BUILD={out}", f"{out}/.gitignore")
            (out / "dos").mkdir()
            (out / "dos" / "MODESETU.COM").write_bytes(b"\xc3")
            status = subprocess.run(["git", "-C", tmp, "status", "--porcelain", "--untracked-files=all"],
                                    capture_output=True, text=True, check=True).stdout
            self.assertEqual(status, "")

    def test_every_dos_program_is_named(self):
        cmake = "".join(f.read_text() for f in sorted((machines.REPO / "cmake").glob("dos*.cmake")))
        programs = re.findall(r"^dos_program\((\w+) ", cmake, re.M)
        self.assertIn("MODESETU", programs)
        readme = (machines.REPO / "README.md").read_text()
        make_dos = re.search(r"^\| `make dos` \|.*$", readme, re.M)[0]
        architecture = (machines.REPO / "docs" / "ARCHITECTURE.md").read_text()
        table = re.search(r"^## Programs and tools\n(.*?)(?=^## |\Z)", architecture, re.M | re.S)[1]
        for name in programs:
            with self.subTest(program=name):
                self.assertRegex(make_dos, rf"`{name}(\.COM)?`", "README.md's make dos row")
                self.assertRegex(table, rf"`{name}(\.COM)?`", "docs/ARCHITECTURE.md's programs and tools")


if __name__ == "__main__":
    unittest.main(verbosity=2)
