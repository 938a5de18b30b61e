#!/usr/bin/env python3
"""Runs a DOS program on FreeDOS in Bochs 2.7 (its own CPU core, its own
system BIOS, rombios, and the LGPL VGA BIOS on its VGA) and collects what it
leaves; the Bochs sibling of qemu.py, booting the same FreeDOS floppy.

Every run gets a scratch folder of its own (so runs can go in parallel):

    boot.img   drive A: (the harness), as qemu.py prepares it, with KEYS.COM
               beside its helpers, and the results
    data.img   drive B:, the program's current directory: a fresh 1.44 MB
               floppy (floppy.py) holding `files`, unless the caller brings
               its own image (`disk=`)
    bochsrc    the generated configuration; bochs.log Bochs's own log

RUN.BAT stores the keys in the BIOS keyboard buffer (KEYS.COM, as on
DOSBox), marks the start on Bochs's port E9h console, runs the command line
on B: with standard input and output redirected as asked, writes its exit
code (FreeCOM's %ERRORLEVEL%) and the text screen (SCRDUMP.COM), then
PORTOUT.COM writes "Shutdown" to port 8900h, which ends Bochs.  The runner
waits for that end; a run that does not end within the timeout is killed
and reported as BochsError.

Bochs's own debugger stops before the first instruction: a command file
holding `c` lets it run.  Without a picture to wait for, Bochs shows its
screen as text on a pseudo-terminal (display_library term, under
`script`); with one (`frame=`) it draws in an X window on a private Xvfb
display, whose frame buffer Xvfb keeps in a file (-fbdir), and xdotool
types `frame_keys` on the emulated keyboard once the picture has shown.
The emulated time runs by instructions alone (clock sync=none, IPS
instructions a second), so a run is the same each time.

Python use (the same shape as qemu.run and dosbox.run):

    import bochs
    r = bochs.run("MODESETU.COM", files=["build/dos/VCFG.DAT"], machine="bochs_vbe", keys=["Down", "Enter"])
    r.exit_code, r.screen.rows[0], r.files["VMODE.CFG"], r.seconds

run(command, files=(), machine="bochs_vbe", keys=(), stdin=None, stdout=False, disk=None, write_protected=False,
    heap_paragraphs=None, frame=None, frame_keys=(), pictures=(), picture_keys=(), timeout=60, keep=False)

    command, files, stdin, stdout, disk, heap_paragraphs, keep: as qemu.run
    machine     a Bochs machine of machines.py
    keys        up to 15 keys stored in the BIOS keyboard buffer before the command
                (as dosbox.run: names of harness.NAMED_KEYS, characters, INT 16h words)
    write_protected True: B: is a write-protected floppy (DOS then asks "Abort, Retry,
                Fail?" at a write; keys left in the BIOS buffer do not answer it, the run
                then waits until the timeout)
    frame       a picture (harness.Frame): the run waits until Bochs shows exactly this
                (mode 13h shows as 640x400, each pixel 2 x 2, the DAC widened by
                `widen`), then types `frame_keys` (names of X_KEYS) on the keyboard
    pictures    harness.Pictures to wait for in turn, typing `picture_keys` once each
                is shown, as dosbox.run does with DOSBox's screenshots (the X screen
                made large enough for the largest); Result.missed as there
    timeout     seconds before a hung Bochs is killed (BochsError)

Result: harness.Result (exit_type None: FreeCOM keeps it to itself), its `log`
Bochs's log (bochs.log) after its own output.  A run during which Bochs
logs an error or a panic (its CPU is strict where the others let things
pass) is a BochsError, whatever the program did.

Command line: python3 tests/dosbox/bochs.py --help
"""

import os
import re
import shlex
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import dosbox  # noqa: E402
import floppy  # noqa: E402
import harness  # noqa: E402
import machines  # noqa: E402
import qemu  # noqa: E402

ROM_BIOS = "/usr/share/bochs/BIOS-bochs-latest"  # Debian's bochsbios: rombios
MEMORY_MB = 16
# The emulated speed.  The boot's timed waits (BIOS, FreeDOS) take emulated
# time, which a lower figure reaches in fewer instructions: at 5 million a
# run from power-on to the end takes about 2 s of a host CPU.
IPS = 5_000_000
SHUTDOWN = " ".join(str(b) for b in b"Shutdown")  # to port 8900h: Bochs ends
DEBUG_CONSOLE_PORT = "E9"  # port_e9_hack: the bytes appear in Bochs's output
STARTED = b"VMODE-START"
X_GEOMETRY = "800x600x24"
# Where the guest's screen lies in Bochs's X window: inside its border, below
# its tool bar.
WINDOW_BORDER = 4
HEADER_BAR = 32
# Bochs's X display lets its VBE set no mode taller than the X screen less
# these lines ("maximum host resolution" in its log): a taller one keeps the
# old height ("VBE set yres more then max yres").
X_SCREEN_KEPT_LINES = 50
# A run that waits for pictures (run's pictures): the longest one may take
# to come, and how long an unchanged screen that is not the picture counts
# as final.
PICTURE_SECONDS = 60
SETTLE_SECONDS = 10
# Keys typed through X (xdotool key names).
X_KEYS = {"Esc": "Escape", "Enter": "Return", "Space": "space", "Tab": "Tab", "Backspace": "BackSpace",
          "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right"}


class BochsError(Exception):
    """The run failed as a run: Bochs hung, the picture never showed, or the harness got no results."""


# How Bochs's X display widens 5- and 6-bit components is its own: only
# each component's own bits are compared.
REPEATS_BITS = False


def widen(v):
    """A 6-bit DAC value as Bochs shows it in 8 bits."""
    return v << 2


def bochsrc(machine, boot, data, write_protected=False, display="term"):
    """The configuration of `machine` booting `boot` with `data` as B:."""
    m = machines.get(machine)
    if m.emulator != "bochs":
        raise ValueError(f"{machine} is not a Bochs machine")
    lines = [f"megs: {MEMORY_MB}", f"romimage: file={ROM_BIOS}", *m.start,
             f"floppya: 720k={boot}, status=inserted",
             f"floppyb: 1_44={data}, status=inserted" + (", write_protected=1" if write_protected else ""),
             "boot: floppy", f"display_library: {display}", "log: bochs.log", "clock: sync=none, time0=local",
             f"cpu: ips={IPS}", "port_e9_hack: enabled=1", "speaker: enabled=0", "mouse: enabled=0"]
    return "".join(line + "\n" for line in lines)


def _batch(command, key_words, stdin, stdout):
    line = command
    if stdin is not None:
        line += " < A:\\STDIN.BIN"
    if stdout:
        line += " > A:\\STDOUT.TXT"
    marker = " ".join(str(b) for b in STARTED)
    lines = ["@echo off"]
    if key_words:
        lines.append("A:\\KEYS.COM " + " ".join(f"{w:04X}" for w in key_words))
    lines += [f"A:\\PORTOUT.COM {DEBUG_CONSOLE_PORT} {marker}", line, "echo %ERRORLEVEL% > A:\\EXIT.TXT",
              "A:\\SCRDUMP.COM A:\\SCREEN.BIN A:\\STATE.BIN", f"A:\\PORTOUT.COM 8900 {SHUTDOWN}", ""]
    return "\r\n".join(lines).encode("ascii")


class Display:
    """A private Xvfb display for one run, its frame buffer in `folder`."""

    def __init__(self, folder, geometry=X_GEOMETRY):
        self.folder = folder
        try:
            self.xvfb, display = harness.start_xvfb(fbdir=folder, geometry=geometry)
        except RuntimeError as e:
            raise BochsError(str(e)) from None
        self.env = dict(os.environ, DISPLAY=display)

    def close(self):
        self.xvfb.terminate()  # lets Xvfb remove its lock file
        self.xvfb.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.split()

    def screen(self):
        """The whole X screen as a harness.Frame (Xvfb's frame buffer file is an XWD image)."""
        data = (self.folder / "Xvfb_screen0").read_bytes()
        header = struct.unpack(">25I", data[:100])
        size, width, height, bpp, line, colours = header[0], header[4], header[5], header[11], header[12], header[19]
        if bpp != 32 or header[7] != 0:
            raise BochsError("Xvfb's frame buffer is not 32-bit LSB first")
        pixels = data[size + 12 * colours:]
        rgb = bytearray(3 * width * height)
        for y in range(height):
            row = pixels[y * line:y * line + 4 * width]
            out = rgb[3 * width * y:3 * width * (y + 1)]
            out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
            rgb[3 * width * y:3 * width * (y + 1)] = out
        return harness.Frame(width, height, bytes(rgb))

    def guest_screen(self, window, width, height, whole=None):
        """The guest's screen, `width` x `height`, below the tool bar of Bochs's
        window (`whole`: the X screen as self.screen() read it)."""
        geometry = dict(field.split("=", 1) for field in self.xdotool("getwindowgeometry", "--shell", window))
        x, y = int(geometry["X"]) + WINDOW_BORDER, int(geometry["Y"]) + WINDOW_BORDER
        whole = whole or self.screen()
        top = y + HEADER_BAR
        rgb = b"".join(whole.rgb[3 * ((top + row) * whole.width + x):3 * ((top + row) * whole.width + x + width)]
                       for row in range(height))
        return harness.Frame(width, height, rgb)


def _window(display, proc, deadline):
    """The ids of Bochs's window on `display`, once it is there (BochsError
    when Bochs ends or the deadline passes first)."""
    while True:
        window = display.xdotool("search", "--name", "Bochs")
        if window:
            return window
        if proc.poll() is not None or time.monotonic() > deadline:
            raise BochsError("no Bochs window appeared")
        time.sleep(0.1)


def _show_and_type(display, frame, frame_keys):
    """A while_running of harness.run_process: waits for Bochs's window and for
    `frame` on it, then types `frame_keys` there."""
    def wait(proc, deadline):
        window = _window(display, proc, deadline)
        last = None
        while True:
            try:
                last = display.guest_screen(window[0], frame.width, frame.height)
            except (OSError, IndexError, ValueError):
                last = None
            if last is not None and last.rgb == frame.rgb:
                break
            if proc.poll() is not None or time.monotonic() > deadline - 5:
                raise BochsError(f"Bochs never showed the expected picture: {harness.frame_difference(last, frame)}")
            time.sleep(0.1)
        display.xdotool("windowfocus", "--sync", window[0])
        for key in frame_keys:
            display.xdotool("key", "--delay", "0", X_KEYS[key])
            time.sleep(0.2)
    return wait


def _await_pictures(display, pictures, picture_keys, missed):
    """A while_running of harness.run_process: for each picture in turn, the
    guest's screen read from Xvfb's frame buffer until it shows it, then
    `picture_keys` typed; one that does not come within PICTURE_SECONDS, or
    while the screen stays the same for SETTLE_SECONDS, goes into `missed`
    (index -> the last screen, at the picture's first size) and the keys are
    typed all the same; a screen that shows one of the harness.PICTURES_AHEAD
    pictures after the one awaited counts for that one, those before it
    missed with None (not shown at all)."""
    def shows(picture, window, whole):
        for f in picture.frames:
            try:
                if picture.shown_in(display.guest_screen(window, f.width, f.height, whole)):
                    return True
            except (IndexError, ValueError):
                pass
        return False

    def wait(proc, deadline):
        window = _window(display, proc, deadline)
        index = 0
        while index < len(pictures):
            since = changed = time.monotonic()
            last = None
            while True:
                try:
                    whole = display.screen()
                except (OSError, struct.error, BochsError):
                    whole = None
                ahead = None
                # The picture before still shown (the key not yet acted on) is
                # no other: in their own bits alone two pictures can be alike.
                if whole is not None and not (index and shows(pictures[index - 1], window[0], whole)):
                    ahead = next((j for j in range(index, min(len(pictures), index + harness.PICTURES_AHEAD))
                                  if shows(pictures[j], window[0], whole)), None)
                if ahead is not None:
                    missed.update({j: None for j in range(index, ahead)})
                    index = ahead
                    break
                now = time.monotonic()
                first = pictures[index].frames[0]
                try:
                    screen = display.guest_screen(window[0], first.width, first.height, whole) if whole else None
                except (IndexError, ValueError):
                    screen = None
                if screen != last:
                    last, changed = screen, now
                if proc.poll() is not None or now - since > PICTURE_SECONDS or now - changed > SETTLE_SECONDS:
                    missed[index] = last
                    break
                time.sleep(0.1)
            if proc.poll() is not None:
                missed.update({i: None for i in range(index, len(pictures)) if i not in missed})
                return
            display.xdotool("windowfocus", "--sync", window[0])
            for key in picture_keys:
                display.xdotool("key", "--delay", "0", X_KEYS[key])
            index += 1
    return wait


def run(command, files=(), machine="bochs_vbe", keys=(), stdin=None, stdout=False, disk=None, write_protected=False,
        heap_paragraphs=None, frame=None, frame_keys=(), pictures=(), picture_keys=(), timeout=60, keep=False):
    """Runs one DOS command line on drive B: of FreeDOS in a fresh Bochs and returns a Result
    (the options: this module's docstring)."""
    key_words = dosbox.bios_key_words(keys)
    with harness.scratch_folder("bochs", keep) as scratch:
        boot = scratch / "boot.img"
        data, command = qemu.prepare_data(scratch, disk, files, command, heap_paragraphs)
        qemu.prepare_boot(boot, run_bat=_batch(command, key_words, stdin, stdout))
        extra = {"KEYS.COM": harness.dos_file("KEYS.COM", BochsError)}
        if stdin is not None:
            extra["STDIN.BIN"] = bytes(stdin)
        floppy.put_files(boot, extra)
        (scratch / "debugger.rc").write_text("c\n")
        missed = {}
        display = None
        if frame is not None:
            display = Display(scratch)
        elif pictures:
            # Room for the largest picture and the window around it.
            width = max(f.width for p in pictures for f in p.frames) + 2 * WINDOW_BORDER
            height = max(f.height for p in pictures for f in p.frames) + max(2 * WINDOW_BORDER + HEADER_BAR,
                                                                              X_SCREEN_KEPT_LINES)
            display = Display(scratch, f"{max(800, width)}x{max(600, height)}x24")
        (scratch / "bochsrc").write_text(bochsrc(machine, boot, data, write_protected, "x" if display else "term"))
        bochs = ["bochs", "-q", "-f", "bochsrc", "-rc", "debugger.rc"]
        log_path = scratch / "output.log"
        try:
            if display:
                argv, env = bochs, display.env
                watch = (_show_and_type(display, frame, frame_keys) if frame is not None
                         else _await_pictures(display, pictures, picture_keys, missed))
            else:
                # The text display needs a terminal: a pseudo-terminal of script's.
                argv = ["script", "-qfec", shlex.join(bochs), "/dev/null"]
                env, watch = dict(os.environ, TERM="xterm"), None
            _, seconds = harness.run_process(argv, log_path, timeout, "Bochs", f"{command!r} on {machine}",
                                            BochsError, while_running=watch, cwd=scratch, env=env)
        finally:
            if display:
                display.close()
        log_text = log_path.read_text(errors="replace")
        if (scratch / "bochs.log").exists():
            log_text += "\n" + (scratch / "bochs.log").read_text(errors="replace")
        # Bochs's CPU and devices log at level "e" (error) or "p" (panic)
        # what the other emulators let pass; only the end itself may be there.
        complaints = [line for line in log_text.splitlines()
                      if re.match(r"^\d+[ep]\[", line) and "Shutdown port: shutdown requested" not in line]
        if complaints:
            raise BochsError(f"Bochs complained running {command!r} on {machine}:\n" + "\n".join(complaints[:20]))
        code, screen, out, left = qemu.results(boot, data, stdout, f"{command!r} on {machine}", log_text, BochsError)
        return harness.Result(code, None, screen, out, left, seconds, log_text, missed=missed)


def main(argv_=None):
    ap = harness.freedos_arguments("Bochs (headless)", machines.names("bochs"), "bochs_vbe",
                                   "key for the BIOS buffer: a name (Enter, Esc, Up...), one character or a hex "
                                   "word 0x1C0D")
    a = ap.parse_args(argv_)
    hexkey = lambda k: int(k, 16) if k.lower().startswith("0x") else k  # noqa: E731
    stdin = harness.stdin_of(a, hexkey)
    try:
        r = run(" ".join(a.command), files=a.file, machine=a.machine, keys=list(map(hexkey, a.key)), stdin=stdin,
                stdout=a.stdout, disk=a.disk, write_protected=a.write_protected, heap_paragraphs=a.heap,
                timeout=a.timeout or None, keep=a.keep)
    except BochsError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    print(f"exit code {r.exit_code}, {r.seconds:.2f} s")
    harness.show(r, a.out, drive="B:")
    return 0


if __name__ == "__main__":
    sys.exit(main())
