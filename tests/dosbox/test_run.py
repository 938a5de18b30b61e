#!/usr/bin/env python3
"""`make run` (scripts/run.sh) when DOSBox cannot open its window: DOSBox
then logs "Exit to error: Can't init SDL Couldn't open X11 display" and
still ends with status 0.  The script starts it again and, when every start
fails so, runs the previewer and names the cause.  A stand-in `dosbox` on
PATH fails the first N starts; the display is a fresh Xvfb (xvfb-run).

`EMULATOR=qemu make run` when the user closes QEMU's window (as a window
manager asks: WM_DELETE_WINDOW): the run ends quietly, and a VMODE.CFG the
run changed on B: still comes back; on a machine whose video BIOS shows
nothing, the script says so before QEMU starts.  The display is an Xvfb of
the test's own.

    python3 tests/dosbox/test_run.py
"""

import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness
import machines
import qemu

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


OLD_RECORD = struct.pack("<4iB", 0x105, 1024, 768, 8, 1)
BUILT_IN = struct.pack("<4iB", 0x13, 320, 200, 8, 0)  # what Enter at once saves


def find_window(display, title="QEMU", timeout=60):
    """The first mapped window called `title` on `display`, waited for up to
    `timeout` seconds; None if none came."""
    env = dict(os.environ, DISPLAY=display)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}"], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.1)
    return None


def close_window(display, window):
    """Closes `window` as a window manager does when its close button is
    pressed: a WM_DELETE_WINDOW message."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):  # XClientMessageEvent
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):  # XEvent
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, window, 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


class Run(unittest.TestCase):
    def build_folder(self):
        """A build folder over the DOS and host builds, and a folder for stand-ins."""
        tmp = Path(tempfile.mkdtemp(prefix="run-"))
        self.addCleanup(shutil.rmtree, tmp, True)
        build, fake = tmp / "build", tmp / "bin"
        build.mkdir()
        fake.mkdir()
        (build / "dos").symlink_to(harness.DOS_DIR.resolve())
        (build / "host").symlink_to(HOST_DIR.resolve())
        return tmp, build, fake

    def display(self):
        xvfb, display = harness.start_xvfb()

        def stop():
            xvfb.terminate()
            xvfb.wait()
        self.addCleanup(stop)
        return display

    def run_qemu_window(self, machine, old=None, patience=0):
        """run.sh with EMULATOR=qemu on an Xvfb; QEMU's window is closed once it is
        there, or `patience` seconds later if it is still there then.  Returns
        run.sh's result, whether the window came, and the run folder."""
        tmp, build, _ = self.build_folder()
        display = self.display()
        if old is not None:
            (build / "run").mkdir()
            (build / "run" / "VMODE.CFG").write_bytes(old)
        came = []

        def closer():
            window = find_window(display)
            came.append(window is not None)
            if window is not None and patience:
                time.sleep(patience)
                window = find_window(display, timeout=1)
            if window is not None:
                close_window(display, window)
        t = threading.Thread(target=closer)
        t.start()
        env = dict(os.environ, BUILD=str(build), EMULATOR="qemu", MACHINE=machine, DISPLAY=display, HOME=str(tmp))
        r = subprocess.run(["bash", str(harness.REPO / "scripts" / "run.sh")], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=150)
        t.join()
        return r, came[0], build / "run"

    def test_qemu_window_closed_ends_quietly(self):
        r, came, run_dir = self.run_qemu_window("qemu_std", old=OLD_RECORD)
        self.assertTrue(came, "no QEMU window came; make run said:\n" + r.stdout + r.stderr)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("QEMU's window was closed: the run ends there.", r.stdout)
        self.assertNotIn("error", (r.stdout + r.stderr).lower())
        self.assertIn("VMODE.CFG was not rewritten in this run", r.stdout)
        self.assertEqual((run_dir / "VMODE.CFG").read_bytes(), OLD_RECORD)

    def test_qemu_machine_without_video_bios_says_so_first(self):
        # The window shows nothing: the run ends by itself with what the
        # program printed, or the user closes the window.
        r, came, _ = self.run_qemu_window("qemu_lgpl_banshee", patience=5)
        self.assertTrue(came, "no QEMU window came; make run said:\n" + r.stdout + r.stderr)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = r.stdout.splitlines()
        note = "qemu_lgpl_banshee: " + machines.get("qemu_lgpl_banshee").cannot_show() + "."
        self.assertIn(note, lines)
        self.assertLess(lines.index(note), [n for n, line in enumerate(lines) if line.startswith("Starting")][0])
        self.assertTrue("MODESETU.COM's standard output:" in lines or "QEMU's window was closed: the run ends there."
                        in lines, r.stdout)

    def test_qemu_window_closed_after_a_save_keeps_the_new_file(self):
        # The program saves and ends; the batch file around it then waits
        # at PAUSE, and the window is closed there.
        display = self.display()
        saved = os.environ.get("DISPLAY")
        self.addCleanup(lambda: os.environ.pop("DISPLAY", None) if saved is None else os.environ.update(DISPLAY=saved))
        os.environ["DISPLAY"] = display  # QEMU's window, on the test's Xvfb

        def close_at_pause(vm):
            while "Press any key" not in vm.text_screen().text():
                vm.pause(0.1)
            close_window(display, find_window(display))
            qemu._ends(vm.proc, 30)
        r = qemu.run("SAVE.BAT", files={"MODESETU.COM": harness.DOS_DIR / "MODESETU.COM",
                                        "VCFG.DAT": harness.DOS_DIR / "VCFG.DAT", "VMODE.CFG": OLD_RECORD,
                                        "SAVE.BAT": b"MODESETU.COM\r\nPAUSE\r\n"},
                     keys=["Enter", close_at_pause], window=True)
        self.assertIsNone(r.exit_code)  # ended by the window, not by the harness
        self.assertEqual(r.files["VMODE.CFG"], BUILT_IN)

    def run_script(self, failures):
        tmp, build, fake = self.build_folder()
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
    sys.exit(machines.test_main(Run, {"test_qemu_window_closed_ends_quietly": "qemu_std",
                                      "test_qemu_machine_without_video_bios_says_so_first": "qemu_std",
                                      "test_qemu_window_closed_after_a_save_keeps_the_new_file": "qemu_std"}))
