#!/usr/bin/env python3
"""`make run` (scripts/run.sh) when DOSBox cannot open its window: DOSBox
then logs "Exit to error: Can't init SDL Couldn't open X11 display" and
still ends with status 0.  The script starts it again and, when every start
fails so, runs the previewer and names the cause.  A stand-in `dosbox` on
PATH fails the first N starts; the display is a fresh Xvfb (xvfb-run).

    python3 tests/dosbox/test_run.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness
import machines

# The host build, whose previewer the script falls back to: PCSIM is
# HOST_DIR/tools/pcsim/pcsim.
HOST_DIR = Path(os.environ["PCSIM"]).parents[2] if "PCSIM" in os.environ else harness.REPO / "build" / "host"
SDL_ERROR = "Exit to error: Can't init SDL Couldn't open X11 display"
FAKE_DOSBOX = f"""#!/bin/sh
n=$(($(cat "$FAKE_DIR/starts" 2>/dev/null || echo 0) + 1))
echo $n > "$FAKE_DIR/starts"
echo "DOSBox version 0.74-3"
if [ $n -le $FAKE_FAILURES ]; then echo "{SDL_ERROR}"; fi
exit 0
"""


class Run(unittest.TestCase):
    def run_script(self, failures):
        tmp = Path(tempfile.mkdtemp(prefix="run-"))
        self.addCleanup(shutil.rmtree, tmp, True)
        build, fake = tmp / "build", tmp / "bin"
        build.mkdir()
        fake.mkdir()
        (build / "dos").symlink_to(harness.DOS_DIR.resolve())
        (build / "host").symlink_to(HOST_DIR.resolve())
        (fake / "dosbox").write_text(FAKE_DOSBOX)
        (fake / "dosbox").chmod(0o755)
        env = dict(os.environ, BUILD=str(build), PATH=f"{fake}:{os.environ['PATH']}", FAKE_DIR=str(tmp),
                   FAKE_FAILURES=str(failures), KEYS="down enter")
        r = subprocess.run(["xvfb-run", "-a", "bash", str(harness.REPO / "scripts" / "run.sh")], env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        starts = int((tmp / "starts").read_text()) if (tmp / "starts").exists() else 0
        return r, starts

    def test_every_start_fails_then_the_previewer(self):
        r, starts = self.run_script(failures=99)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(starts, 3)
        self.assertRegex(r.stdout, r"DOSBox could not open its window on \S+ in 3 starts "
                                   r"\(Can't init SDL Couldn't open X11 display\): running the previewer")
        self.assertIn("Settings saved.", r.stdout)
        self.assertIn("VMODE.CFG written:", r.stdout)
        self.assertNotIn("was not rewritten", r.stdout)

    def test_a_second_start_gets_through(self):
        r, starts = self.run_script(failures=1)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(starts, 2)
        self.assertIn("start 1 of 3: starting it again", r.stdout)
        self.assertNotIn("previewer", r.stdout)


if __name__ == "__main__":
    sys.exit(machines.test_main(Run, {}))
