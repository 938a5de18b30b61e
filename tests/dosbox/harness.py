#!/usr/bin/env python3
"""The pieces every emulator runner shares (dosbox.py, qemu.py, dosboxx.py, bochs.py)
and the end-to-end tests use: where the DOS programs are, keys, the text
screen and pictures an emulator shows, the Result of a run, the files put on
a drive, a scratch folder per run, the emulator's process with its time
limit, and a private X display."""

import argparse
import contextlib
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

REPO = Path(__file__).resolve().parents[2]
# The DOS programs and helpers as `make dos` leaves them.
DOS_DIR = Path(os.environ.get("VMODE_DOS_DIR", REPO / "build" / "dos"))
BIOS_BUFFER_KEYS = 15  # the BIOS keyboard buffer refuses the 16th key

# Keys as INT 16h words: scan code in the high byte, character in the low byte.
NAMED_KEYS = {
    "Esc": 0x011B, "Enter": 0x1C0D, "Space": 0x3920, "Backspace": 0x0E08, "Tab": 0x0F09,
    "Up": 0x4800, "Down": 0x5000, "Left": 0x4B00, "Right": 0x4D00,
    "Home": 0x4700, "End": 0x4F00, "PgUp": 0x4900, "PgDn": 0x5100, "Ins": 0x5200, "Del": 0x5300,
    "F1": 0x3B00, "F2": 0x3C00, "F3": 0x3D00, "F4": 0x3E00, "F5": 0x3F00,
    "F6": 0x4000, "F7": 0x4100, "F8": 0x4200, "F9": 0x4300, "F10": 0x4400,
}
# Scan codes of the US layout's character keys, for single-character keys.
_SCAN_ROWS = {0x02: "1234567890-=", 0x10: "qwertyuiop[]", 0x1E: "asdfghjkl;'`", 0x2B: "\\zxcvbnm,./"}
SHIFTED = dict(zip("!@#$%^&*()_+{}:\"~|<>?", "1234567890-=[];'`\\,./"))
SCAN_OF_CHAR = {c: scan + i for scan, row in _SCAN_ROWS.items() for i, c in enumerate(row)}
SCAN_OF_CHAR[" "] = 0x39



def key_word(key):
    """A key as its INT 16h word: an int as it is, a name of NAMED_KEYS, or one character."""
    if isinstance(key, int):
        if not 0 <= key <= 0xFFFF:
            raise ValueError(f"key word out of range: {key:#x}")
        return key
    if key in NAMED_KEYS:
        return NAMED_KEYS[key]
    if len(key) == 1 and ord(key) < 128:
        base = SHIFTED.get(key, key.lower())
        return (SCAN_OF_CHAR.get(base, 0) << 8) | ord(key)
    raise ValueError(f"unknown key: {key!r}")


def stdin_bytes(*keys):
    """The bytes that DOS hands a program for `keys` from redirected standard
    input: the character, or 00h then the scan code for an extended key."""
    out = bytearray()
    for key in keys:
        w = key_word(key)
        out += bytes([w & 0xFF]) if w & 0xFF else bytes([0, w >> 8])
    return bytes(out)


@dataclass
class Screen:
    """The 80x25 text screen after the run (B800h), and the video state."""
    data: bytes  # 4000 bytes: character, attribute, cell by cell, row by row
    mode: int  # INT 10h AH=0Fh: the video mode
    columns: int
    cursor: tuple  # (row, column) on page 0

    ROWS, COLUMNS = 25, 80

    def chars(self, row):
        """The characters of one row as bytes (80)."""
        start = row * self.COLUMNS * 2
        return self.data[start:start + self.COLUMNS * 2:2]

    def attrs(self, row):
        """The attributes of one row as bytes (80)."""
        start = row * self.COLUMNS * 2
        return self.data[start + 1:start + self.COLUMNS * 2:2]

    @property
    def rows(self):
        """The 25 rows as 80-character strings, one character per byte (latin-1)."""
        return [self.chars(r).decode("latin-1") for r in range(self.ROWS)]

    @classmethod
    def from_dump(cls, screen_bytes, state, error_class):
        """The screen from what SCRDUMP.COM wrote: the 4000 bytes of B800h and
        its 4 state bytes (mode, columns, cursor row, cursor column)."""
        if screen_bytes is None or state is None or len(screen_bytes) != 4000 or len(state) != 4:
            raise error_class("short screen dump")
        return cls(screen_bytes, state[0], state[1], (state[2], state[3]))

    def text(self):
        """The screen as text with trailing blanks and empty bottom rows dropped."""
        lines = [r.rstrip(" \0") for r in self.rows]
        while lines and not lines[-1]:
            lines.pop()
        return "\n".join(lines)


@dataclass
class Frame:
    """A picture as an emulator shows it: width x height RGB pixels, row by row."""
    width: int
    height: int
    rgb: bytes

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])


# A run that waits for pictures in turn also watches for this many after
# the one awaited: a screen that shows one of them means those before it
# never came (a mode the program could not set draws nothing), and the run
# goes on from there.
PICTURES_AHEAD = 8


@dataclass(frozen=True)
class Picture:
    """A picture a run waits for: shown when the emulator shows any of
    `frames` (the picture at its own size, or each pixel doubled, as an
    emulator may show a small mode), each pixel's red, green and blue
    compared in their top `bits` only (8, 8, 8: exactly; an emulator widens
    a 5-bit component to 8 bits its own way)."""
    frames: tuple
    bits: tuple = (8, 8, 8)

    @property
    def masks(self):
        return tuple((0xFF << (8 - b)) & 0xFF for b in self.bits)

    def masked(self, rgb):
        """`rgb` (3 bytes a pixel) with only the compared bits of each component."""
        if self.bits == (8, 8, 8):
            return rgb
        out = bytearray(rgb)
        for c, m in enumerate(self.masks):
            out[c::3] = rgb[c::3].translate(bytes(v & m for v in range(256)))
        return bytes(out)

    def digest(self, frame):
        """The SHA-256 (hex) of a frame's compared bits."""
        return hashlib.sha256(self.masked(frame.rgb)).hexdigest()

    def shown_in(self, frame):
        """Whether `frame` (a Frame) shows this picture."""
        return any((f.width, f.height) == (frame.width, frame.height) and self.masked(f.rgb) == self.masked(frame.rgb)
                   for f in self.frames)


def frame_difference(shown, expected):
    """How the last picture shown (a Frame, or None) differs from `expected`:
    its size, or how many pixels differ and the first of them."""
    if shown is None:
        return "no picture was shown"
    w, h = shown.width, shown.height
    if (w, h) != (expected.width, expected.height):
        return f"the last picture was {w}x{h}, not {expected.width}x{expected.height}"
    differ = [i // 3 for i in range(0, len(shown.rgb), 3) if shown.rgb[i:i + 3] != expected.rgb[i:i + 3]]
    y, x = divmod(differ[0], w)
    return (f"the last picture differs in {len(differ)} of {w * h} pixels, the first at ({x}, {y}): "
            f"{shown.pixel(x, y)} instead of {expected.pixel(x, y)}")


@dataclass
class Result:
    """What one run of a DOS command line left, on every emulator."""
    exit_code: int
    exit_type: int  # 0 normal end, 1 Ctrl-C, 2 critical error, 3 resident; None: the DOS keeps it to itself
    screen: Screen
    stdout: bytes  # what reached redirected standard output (None: not redirected)
    files: dict  # name -> bytes: the files on the program's drive after the run
    seconds: float  # wall time of the emulator's process
    log: str = field(repr=False, default="")  # the emulator's own output
    attempts: int = 1  # runs it took (DOSBox-X tries a run again after a known trap)
    # For a run that waited for pictures in turn: index -> the last picture
    # shown (a Frame, or None) while each one that never came was awaited.
    missed: dict = field(default_factory=dict)


def dos_file(name, error_class):
    """The path of `name` in build/dos/ (DOS_DIR); error_class when it is not there."""
    p = DOS_DIR / name
    if not p.is_file():
        raise error_class(f"{p} is missing: build the DOS programs first (make dos)")
    return p


def program_from_dos_dir(command, present):
    """The path in build/dos/ of the program named first in `command`, when
    `present(NAME)` says the drive lacks it and build/dos/ has it; else None."""
    program = command.split()[0].upper() if command.split() else ""
    if program and not present(program) and (DOS_DIR / program).is_file():
        return DOS_DIR / program
    return None


def put_files(folder, files):
    """Copies `files` into `folder` and returns their names: a mapping
    name -> bytes or path, or an iterable of paths."""
    items = files.items() if isinstance(files, dict) else ((Path(f).name, f) for f in files)
    names = []
    for name, content in items:
        target = folder / name
        if isinstance(content, (bytes, bytearray)):
            target.write_bytes(content)
        else:
            shutil.copyfile(content, target)
        names.append(name)
    return names


def run_process(argv, log_path, timeout, emulator, what, error_class, while_running=None, **popen):
    """Runs `argv`, the `emulator` (a name for messages) running `what` (e.g.
    "'VBEDETEC.COM' on svga_s3"), in a session of its own with its output in
    `log_path`, and returns its exit status and the seconds it took.
    while_running(proc, deadline), if given, is called once it has started
    (deadline: the time.monotonic() at which `timeout` runs out).  Whatever is
    left running is killed, the whole session: after `timeout` seconds
    (error_class; None: no limit), or when while_running raises."""
    start = time.monotonic()
    deadline = start + timeout if timeout is not None else float("inf")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True, **popen)
    try:
        if while_running:
            while_running(proc, deadline)
        try:
            status = proc.wait(timeout=None if timeout is None else max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise error_class(f"{emulator} did not end within {timeout} s: {what} "
                              f"(hung program, or one waiting for keys)") from None
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return status, time.monotonic() - start


@contextlib.contextmanager
def scratch_folder(emulator, keep, parent=None):
    """A fresh folder for one run, removed afterwards unless `keep` (then its path
    is printed on stderr, for looking at what the run left)."""
    scratch = Path(tempfile.mkdtemp(prefix=f"{emulator}-", dir=parent))
    try:
        yield scratch
    finally:
        if keep:
            print(f"{emulator} scratch folder kept: {scratch}", file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def show(r, out=None, drive="C:"):
    """Prints a Result's screen, standard output and the files on `drive`;
    copies the files to `out`."""
    if r.screen is not None:  # None: the run ended before the harness took it
        print(f"video mode {r.screen.mode:02X}h, {r.screen.columns} columns, cursor at row {r.screen.cursor[0]} "
              f"column {r.screen.cursor[1]}; screen:")
        print(r.screen.text())
    if r.stdout is not None:
        print(f"standard output ({len(r.stdout)} bytes):")
        sys.stdout.write(r.stdout.decode("latin-1"))
    print(f"files in {drive} " + ", ".join(f"{n} ({len(b)} bytes)" for n, b in r.files.items()))
    if out:
        Path(out).mkdir(parents=True, exist_ok=True)
        for n, b in r.files.items():
            (Path(out) / n).write_bytes(b)


def freedos_arguments(emulator, machine_names, default_machine, key_help):
    """The command line of a runner of FreeDOS on its B: floppy (qemu.py,
    bochs.py): the options both take; the runner adds its own."""
    ap = argparse.ArgumentParser(description=f"Run a DOS command line on FreeDOS in {emulator} "
                                 "and show its exit code, screen, standard output and the files it left.")
    ap.add_argument("command", nargs="+", help="the DOS command line, e.g. VBEDETEC.COM")
    ap.add_argument("-m", "--machine", default=default_machine, choices=machine_names)
    ap.add_argument("-f", "--file", action="append", default=[], help="host file to put on B: (repeatable)")
    ap.add_argument("-k", "--key", action="append", default=[], help=key_help)
    ap.add_argument("--stdin", help="host file for redirected standard input")
    ap.add_argument("--stdin-key", action="append", default=[], help="key for redirected standard input")
    ap.add_argument("--stdout", action="store_true", help="redirect standard output to a file and show it")
    ap.add_argument("--disk", help="floppy image to use as B: (used in place)")
    ap.add_argument("--write-protected", action="store_true", help="B: write-protected")
    ap.add_argument("--heap", type=int, help="leave the program only about this many paragraphs of heap")
    ap.add_argument("--timeout", type=float, default=60, help="seconds (0: no limit)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--out", help="host folder to copy the files left on B: into")
    return ap


def stdin_of(a, key=lambda k: k):
    """The redirected standard input freedos_arguments' options `a` ask for
    (None: none); `key` reads each --stdin-key."""
    stdin = Path(a.stdin).read_bytes() if a.stdin else None
    if a.stdin_key:
        stdin = (stdin or b"") + stdin_bytes(*map(key, a.stdin_key))
    return stdin


def start_xvfb(fbdir=None, geometry="800x600x24"):
    """An Xvfb on a display number it picks itself (-displayfd); returns (process, ":N").
    fbdir: a folder where Xvfb keeps its screen as the XWD file Xvfb_screen0;
    geometry: the screen's WIDTHxHEIGHTxDEPTH."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", geometry]
                            + (["-fbdir", str(fbdir)] if fbdir is not None else []),
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{number}"
