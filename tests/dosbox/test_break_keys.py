#!/usr/bin/env python3
"""Ctrl-Break and Ctrl-C pressed on the real keyboard while MODESETU.COM runs
(as soon as it runs, in its menu, and in the fade-out after Enter): the
program ignores both and goes on, and Enter saves.  (FreeDOS, where DOS itself
looks for a break, has its cases in test_modesetup.py.)

DOSBox runs in a window on a private Xvfb display; xdotool types the keys,
so they travel the whole way a user's keys do (keyboard interrupt, BIOS
Ctrl-Break handler, DOS).  Skipped when Xvfb or xdotool are missing."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import dosbox  # noqa: E402
import harness  # noqa: E402

BUILT_IN = bytes.fromhex("13000000 40010000 c8000000 08000000 00".replace(" ", ""))


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class BreakKeys(unittest.TestCase):
    def test_ctrl_break_and_ctrl_c_do_nothing(self):
        with harness.scratch_folder("breakkeys", keep=os.environ.get("KEEP") is not None) as work:
            drive = work / "c"
            drive.mkdir()
            (work / "home").mkdir()
            harness.put_files(drive, [harness.dos_file(n, AssertionError) for n in ("MODESETU.COM", "VCFG.DAT")])
            (work / "dosbox.conf").write_text(dosbox.config(
                {"machine": "svga_s3"}, 20000, scancodes=True,
                autoexec=[f'mount c "{drive}"', "c:", "MODESETU.COM > OUT.TXT", "exit"]))
            xvfb, display = harness.start_xvfb()
            env = dict(os.environ, DISPLAY=display, HOME=str(work / "home"), SDL_AUDIODRIVER="dummy")
            try:
                # On a loaded machine DOSBox now and then fails to reach the
                # fresh display ("Couldn't open X11 display") and exits at
                # once; it is started again then.  Once in many runs of
                # make test the run did not end within its minute although
                # Enter was typed again and again: that run is made once
                # more, and said on stderr with what it left.
                hung = False
                for _ in range(3):
                    typed = []
                    try:
                        harness.run_process(["dosbox", "-conf", str(work / "dosbox.conf")], work / "dosbox.log", 60,
                                            "DOSBox", "MODESETU.COM in a window", AssertionError,
                                            while_running=lambda box, _: typed.append(self.type_keys(box, env)),
                                            env=env)
                    except AssertionError as e:
                        if hung or "did not end" not in str(e):
                            raise
                        hung = True
                        left = {p.name: p.read_bytes()[:80] for p in drive.iterdir() if p.suffix != ".COM"
                                and p.name != "VCFG.DAT"}
                        print(f"break keys: {e}; it left {left}; running it again", file=sys.stderr)
                        for name in left:
                            (drive / name).unlink()
                        continue
                    if typed[0]:
                        break
                self.assertTrue(typed[0], "no DOSBox window appeared:\n"
                                + (work / "dosbox.log").read_text(errors="replace"))
            finally:
                xvfb.terminate()  # lets Xvfb remove its lock file
                xvfb.wait()
            self.assertEqual((drive / "OUT.TXT").read_bytes().split(b"\r\n")[1], b"Settings saved.")
            self.assertEqual((drive / "VMODE.CFG").read_bytes(), BUILT_IN)

    def type_keys(self, box, env):
        """Types the break keys and Enter into DOSBox's window once MODESETU.COM
        runs; False when DOSBox ended before its window showed."""
        window = self.wait_for_window(box, env)
        if not window:
            return False
        subprocess.run(["xdotool", "windowactivate", window[0]], env=env, capture_output=True)
        # DOSBox names the running program in its window title: once it says
        # MODESETU, keys reach the program (the BIOS buffer holds them
        # through the intro), not the shell.
        self.assertTrue(self.wait_for_title(window[0], env, "MODESETU"), "MODESETU.COM never started")
        # The first key comes as soon as the program runs; the two after
        # Enter fall in the fade-out (22 frames, 0.31 s).
        for key, pause in (("ctrl+Pause", 0.3), ("ctrl+c", 0.3), ("ctrl+Pause", 0.3), ("Return", 0.05),
                           ("ctrl+c", 0.05), ("ctrl+Pause", 0.3)):
            subprocess.run(["xdotool", "key", "--window", window[0], key], env=env, capture_output=True)
            time.sleep(pause)
        # On a loaded machine a typed key now and then never reaches DOSBox;
        # Enter again until the program ends (had a break key ended it, the
        # output would lack "Settings saved.").
        for _ in range(15):
            try:
                box.wait(timeout=2)
                break
            except subprocess.TimeoutExpired:
                subprocess.run(["xdotool", "key", "--window", window[0], "Return"], env=env, capture_output=True)
        return True

    @staticmethod
    def wait_for_window(box, env):
        """The ids of DOSBox's window once it shows, or [] if DOSBox exits or 30 s pass."""
        for _ in range(300):
            window = subprocess.run(["xdotool", "search", "--class", "dosbox"], env=env,
                                    capture_output=True, text=True).stdout.split()
            if window or box.poll() is not None:
                return window
            time.sleep(0.1)
        return []

    @staticmethod
    def wait_for_title(window, env, text):
        for _ in range(150):
            title = subprocess.run(["xdotool", "getwindowname", window], env=env,
                                   capture_output=True, text=True).stdout
            if text in title.upper():
                return True
            time.sleep(0.1)
        return False


if __name__ == "__main__":
    unittest.main()
