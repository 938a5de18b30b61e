#!/usr/bin/env python3
"""Runs a DOS program headless in DOSBox 0.74 and collects what it leaves.

Every run gets a scratch folder of its own (so runs can go in parallel):

    home/         HOME of the DOSBox process (no user configuration is read)
    dosbox.conf   the generated configuration (cputype=386, fixed cycles)
    c/            drive C:, the current directory: the given files, and
                  afterwards whatever the program left there
    d/            drive D:, the harness: RUN.BAT, the helper programs from
                  build/dos/ (EXITCODE, SCRDUMP, KEYS, LOWMEM) and the results

RUN.BAT stores the keys (KEYS.COM, BIOS keyboard buffer), runs the command
line on C: with standard input and output redirected as asked, then reads
the exit code (EXITCODE.COM, INT 21h AH=4Dh) and copies the text screen
(SCRDUMP.COM, B800h), and ends DOSBox.  A run that does not end within the
timeout is killed and reported as DosboxError.

qemu.py, dosboxx.py and floppy.py build on this module's pieces, among them
the keys (key_word, stdin_bytes), Screen, Frame and frame_difference, the
files from build/dos/ (dos_file, program_from_dos_dir), put_files,
scratch_folder, run_process (start, wait, kill on the timeout) and show.

Python use:

    import dosbox
    r = dosbox.run("MODESETU.COM", files=["build/dos/VCFG.DAT"], machine="vesa_nolfb",
                   keys=["Down", "Enter"])
    r.exit_code, r.screen.rows[0], r.files["VMODE.CFG"]

Command line: python3 tests/dosbox/dosbox.py --help
"""

import argparse
import contextlib
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import machines  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
# The DOS programs and helpers as `make dos` leaves them.
DOS_DIR = Path(os.environ.get("VMODE_DOS_DIR", REPO / "build" / "dos"))
HELPERS = ("EXITCODE.COM", "SCRDUMP.COM", "KEYS.COM", "LOWMEM.COM")
# DOSBox's machines of machines.py, by name.
MACHINES = tuple(machines.names("dosbox", captured=False))
UNPRIVILEGED_USER = "nobody"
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
_SHIFTED = dict(zip("!@#$%^&*()_+{}:\"~|<>?", "1234567890-=[];'`\\,./"))
SCAN_OF_CHAR = {c: scan + i for scan, row in _SCAN_ROWS.items() for i, c in enumerate(row)}
SCAN_OF_CHAR[" "] = 0x39


class DosboxError(Exception):
    """The run failed as a run: DOSBox hung or the harness got no results."""


def key_word(key):
    """A key as its INT 16h word: an int as it is, a name of NAMED_KEYS, or one character."""
    if isinstance(key, int):
        if not 0 <= key <= 0xFFFF:
            raise ValueError(f"key word out of range: {key:#x}")
        return key
    if key in NAMED_KEYS:
        return NAMED_KEYS[key]
    if len(key) == 1 and ord(key) < 128:
        base = _SHIFTED.get(key, key.lower())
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
    exit_code: int
    exit_type: int  # 0 normal end, 1 Ctrl-C, 2 critical error, 3 resident
    screen: Screen
    stdout: bytes  # what reached redirected standard output (None: not redirected)
    files: dict  # name -> bytes: the files in C: after the run
    seconds: float  # wall time of the DOSBox process
    log: str = field(repr=False, default="")  # DOSBox's own output


def dos_file(name, error_class=DosboxError):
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


def config(settings, cycles, drive_c=None, drive_d=None, floppy=None, autoexec=None, scancodes=False):
    """The one writer of DOSBox configurations (the runs here, DOSBox-X's
    runner, `make run`, the break-keys test): `settings` (name -> value) in
    [dosbox], a 386 at `cycles` (None: DOSBox's own automatic speed), no
    sound.  The autoexec mounts the two drives (and the floppy image as A:,
    then the current drive) and runs RUN.BAT, or is the lines `autoexec`.
    scancodes: the keys of the host's keyboard by scan code (usescancodes)."""
    lines = "".join(f"{k}={v}\n" for k, v in settings.items())
    if autoexec is None:
        autoexec = [f'mount c "{drive_c}"', f'mount d "{drive_d}"']
        autoexec += [f'imgmount a "{floppy}" -t floppy', "a:"] if floppy else ["c:"]
        autoexec.append("D:\\RUN.BAT")
    return ("[sdl]\noutput=surface\n" + ("usescancodes=true\n" if scancodes else "") + f"[dosbox]\n{lines}"
            + "[cpu]\ncore=normal\ncputype=386\n" + (f"cycles=fixed {cycles}\n" if cycles else "")
            + "[mixer]\nnosound=true\n[midi]\nmpu401=none\n[speaker]\npcspeaker=false\n[autoexec]\n"
            + "".join(line + "\n" for line in autoexec))


def _batch(command, key_words, stdin, stdout, clear_screen, last):
    lines = ["@echo off"]
    if clear_screen:
        lines.append("cls")
    if key_words:
        lines.append("D:\\KEYS.COM " + " ".join(f"{w:04X}" for w in key_words))
        lines.append("if errorlevel 1 goto keysfail")
    line = command
    if stdin is not None:
        line += " < D:\\STDIN.BIN"
    if stdout:
        line += " > D:\\STDOUT.TXT"
    lines += [line, "D:\\EXITCODE.COM D:\\EXIT.TXT", "D:\\SCRDUMP.COM D:\\SCREEN.BIN D:\\STATE.BIN",
              "goto end", ":keysfail", "echo keys refused > D:\\KEYSFAIL.TXT", ":end", last, ""]
    return "\r\n".join(lines).encode("ascii")


def bios_key_words(keys):
    """`keys` as INT 16h words, at most as many as the BIOS keyboard buffer holds."""
    key_words = [key_word(k) for k in keys]
    if len(key_words) > BIOS_BUFFER_KEYS:
        raise ValueError(f"the BIOS keyboard buffer holds {BIOS_BUFFER_KEYS} keys, not {len(key_words)}")
    return key_words


def fill_drives(drive_c, drive_d, command, files, key_words, stdin, stdout, clear_screen, heap_paragraphs=None,
                last="exit"):
    """C: gets `files` (and the program named first, from build/dos/, when it
    is not among them); D: the helpers, the keys for standard input and
    RUN.BAT, whose final line is `last`."""
    put_files(drive_c, files)
    program = program_from_dos_dir(command, lambda name: any(p.name.upper() == name for p in drive_c.iterdir()))
    if program:
        shutil.copyfile(program, drive_c / program.name)
    if heap_paragraphs is not None:
        command = f"D:\\LOWMEM.COM {int(heap_paragraphs)} {command}"
    for helper in HELPERS:
        shutil.copyfile(dos_file(helper), drive_d / helper)
    if stdin is not None:
        (drive_d / "STDIN.BIN").write_bytes(bytes(stdin))
    (drive_d / "RUN.BAT").write_bytes(_batch(command, key_words, stdin, stdout, clear_screen, last))


def results(command, keys, stdout, drive_c, drive_d, seconds, log_text):
    """The Result of a run of RUN.BAT from what it left in the two drives."""
    if (drive_d / "KEYSFAIL.TXT").exists():
        raise DosboxError(f"the BIOS keyboard buffer refused a key of {keys!r}")
    try:
        code, kind = (drive_d / "EXIT.TXT").read_text().split()
        screen_bytes = (drive_d / "SCREEN.BIN").read_bytes()
        state = (drive_d / "STATE.BIN").read_bytes()
    except (OSError, ValueError) as e:
        raise DosboxError(f"no results from the run of {command!r} ({e}); the emulator said:\n{log_text[-2000:]}")
    if len(screen_bytes) != 4000 or len(state) != 4:
        raise DosboxError("short screen dump")
    screen = Screen(screen_bytes, state[0], state[1], (state[2], state[3]))
    out = (drive_d / "STDOUT.TXT").read_bytes() if stdout else None
    left = {p.name: p.read_bytes() for p in sorted(drive_c.iterdir()) if p.is_file()}
    return Result(int(code), int(kind), screen, out, left, seconds, log_text)


def run(command, files=(), machine="svga_s3", cycles=3000, keys=(), stdin=None, stdout=False,
        readonly=(), unprivileged=False, heap_paragraphs=None, clear_screen=False, timeout=30,
        keep=False, floppy=None, folder=None):
    """Runs one DOS command line on drive C: in a fresh DOSBox and returns a Result.

    command         the command line, e.g. "VBEDETEC.COM"; a program named first that is
                    not among `files` is taken from build/dos/
    files           files for C:: a mapping name -> bytes or host path, or host paths
    machine         DOSBox machine type (svga_s3, vesa_oldvbe, vesa_nolfb, vgaonly, ...)
    cycles          emulated speed, cycles=fixed N
    keys            up to 15 keys stored in the BIOS keyboard buffer before the program
                    starts (names of NAMED_KEYS, single characters or INT 16h words)
    stdin           bytes for redirected standard input (COMMAND < file); see stdin_bytes
    stdout          True: redirect standard output to a file; Result.stdout holds it
    readonly        names in C: made read-only (chmod 444); implies unprivileged
    unprivileged    run DOSBox as the user nobody when running as root, so that DOSBox
                    honours read-only host files
    heap_paragraphs run the command under LOWMEM.COM, which leaves the program only about
                    this many paragraphs of free memory beyond its own 64 KiB; -N: a block
                    of only N paragraphs for the program itself, short of its 64 KiB
    clear_screen    cls before the command (otherwise DOSBox's mount messages are there)
    timeout         seconds before a hung DOSBox is killed (DosboxError)
    keep            keep the scratch folder (its path is printed on stderr)
    floppy          the host path of a floppy image, mounted as A: (imgmount) and made the
                    current drive instead of C:; DOSBox writes to it in place
    folder          a host folder to mount as C: in place of a fresh one (used as it is,
                    for instance on a full file system)
    """
    if machine not in MACHINES:
        raise ValueError(f"unknown machine {machine!r}")
    key_words = bios_key_words(keys)
    unprivileged = unprivileged or bool(readonly)
    as_other_user = unprivileged and os.geteuid() == 0

    # Another user must be able to reach the scratch folder: /tmp, not $TMPDIR.
    with scratch_folder("dosbox", keep, "/tmp" if as_other_user else None) as scratch:
        home, drive_c, drive_d = scratch / "home", Path(folder) if folder else scratch / "c", scratch / "d"
        for d in (home, drive_c, drive_d):
            d.mkdir(exist_ok=d == drive_c and folder is not None)
        fill_drives(drive_c, drive_d, command, files, key_words, stdin, stdout, clear_screen, heap_paragraphs)
        conf = scratch / "dosbox.conf"
        conf.write_text(config({"machine": machines.get(machine).start}, cycles, drive_c, drive_d, floppy))
        for name in readonly:
            if not (drive_c / name).is_file():
                raise ValueError(f"read-only file {name!r} is not among the files")
            (drive_c / name).chmod(0o444)

        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
               "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
        argv = ["dosbox", "-conf", str(conf)]
        if as_other_user:
            user = pwd.getpwnam(UNPRIVILEGED_USER)
            scratch.chmod(0o755)
            for d in (home, drive_c, drive_d):
                os.chown(d, user.pw_uid, user.pw_gid)
                for p in d.iterdir():
                    os.chown(p, user.pw_uid, user.pw_gid)
            argv = ["runuser", "-u", UNPRIVILEGED_USER, "--", "env"] + [f"{k}={v}" for k, v in env.items()] + argv

        log_path = scratch / "dosbox.log"
        _, seconds = run_process(argv, log_path, timeout, "DOSBox", f"{command!r} on {machine}", DosboxError,
                                 env=env, cwd=scratch)
        return results(command, keys, stdout, drive_c, drive_d, seconds, log_path.read_text(errors="replace"))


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


def main(argv=None):
    ap = argparse.ArgumentParser(description="Run a DOS command line headless in DOSBox (cputype=386) and show "
                                 "its exit code, screen, standard output and the files it left.")
    ap.add_argument("command", nargs="+", help="the DOS command line, e.g. VBEDETEC.COM")
    ap.add_argument("-m", "--machine", default="svga_s3", choices=MACHINES)
    ap.add_argument("--cycles", type=int, default=3000)
    ap.add_argument("-f", "--file", action="append", default=[], help="host file to put in C: (repeatable)")
    ap.add_argument("-k", "--key", action="append", default=[],
                    help="key for the BIOS buffer: a name (Enter, Esc, Up...), one character or a hex word 0x1C0D")
    ap.add_argument("--stdin", help="host file for redirected standard input")
    ap.add_argument("--stdin-key", action="append", default=[], help="key for redirected standard input")
    ap.add_argument("--stdout", action="store_true", help="redirect standard output to a file and show it")
    ap.add_argument("--readonly", action="append", default=[], help="name in C: to make read-only")
    ap.add_argument("--nobody", action="store_true", help="run DOSBox as the user nobody")
    ap.add_argument("--heap", type=int, help="leave the program only about this many paragraphs of heap (-N: a block of N paragraphs in all)")
    ap.add_argument("--cls", action="store_true", help="clear the screen before the command")
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--out", help="host folder to copy the files left in C: into")
    ap.add_argument("--config-only", metavar="DIR",
                    help="print the configuration that runs the command in a window on DIR as C: and ends "
                         "DOSBox after it (cycles: DOSBox's own unless --cycles is given); run nothing")
    a = ap.parse_args(argv)
    if a.config_only:
        cycles = a.cycles if "--cycles" in (argv or sys.argv) else None
        sys.stdout.write(config({"machine": machines.get(a.machine).start}, cycles,
                                autoexec=[f'mount c "{a.config_only}"', "c:", " ".join(a.command), "exit"]))
        return 0

    keys = [int(k, 16) if k.lower().startswith("0x") else k for k in a.key]
    stdin = None
    if a.stdin:
        stdin = Path(a.stdin).read_bytes()
    if a.stdin_key:
        stdin = (stdin or b"") + stdin_bytes(*[int(k, 16) if k.lower().startswith("0x") else k for k in a.stdin_key])
    try:
        r = run(" ".join(a.command), files=a.file, machine=a.machine, cycles=a.cycles, keys=keys, stdin=stdin,
                stdout=a.stdout, readonly=a.readonly, unprivileged=a.nobody, heap_paragraphs=a.heap,
                clear_screen=a.cls, timeout=a.timeout, keep=a.keep)
    except DosboxError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    print(f"exit code {r.exit_code} (termination type {r.exit_type}), {r.seconds:.2f} s")
    show(r, a.out)
    return 0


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


if __name__ == "__main__":
    sys.exit(main())
