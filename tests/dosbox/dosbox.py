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

The pieces every runner shares (keys, Screen, Frame, Result, the files
from build/dos/, scratch folders, the emulator's process) are harness.py's;
this module adds DOSBox's configuration (config, the one writer of DOSBox
configurations, which dosboxx.py and `make run` use too), RUN.BAT and its
drives (fill_drives, results) and run.

Python use:

    import dosbox
    r = dosbox.run("MODESETU.COM", files=["build/dos/VCFG.DAT"], machine="vesa_nolfb",
                   keys=["Down", "Enter"])
    r.exit_code, r.screen.rows[0], r.files["VMODE.CFG"]

Command line: python3 tests/dosbox/dosbox.py --help
"""

import argparse
import os
import pwd
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness  # noqa: E402
import machines  # noqa: E402
from harness import BIOS_BUFFER_KEYS, DOS_DIR, REPO, Result, Screen, key_word  # noqa: E402,F401

HELPERS = ("EXITCODE.COM", "SCRDUMP.COM", "KEYS.COM", "LOWMEM.COM")
# A run that waits for pictures (run's pictures): the longest one may take
# to come, how long an unchanged screen that is not the picture counts as
# final, and the starts DOSBox gets when it ends before its window shows
# (now and then it cannot open the X display, "Couldn't open X11 display", or
# ends at once with "Error opening terminal: unknown."): the window comes
# before the command runs, so such a start tells nothing of the program.
PICTURE_SECONDS = 60
SETTLE_SECONDS = 5
WINDOW_STARTS = 3
# Keys typed into DOSBox's window (xdotool key names).
X_KEYS = {"Esc": "Escape", "Enter": "Return", "Space": "space", "Tab": "Tab", "Backspace": "BackSpace",
          "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right"}
# DOSBox's machines of machines.py, by name.
MACHINES = tuple(machines.names("dosbox", captured=False))
UNPRIVILEGED_USER = "nobody"


# DOSBox widens a 5- or 6-bit colour component to 8 bits by repeating its
# bits (31 as 255, 4 as 33), in its screenshots as on its screen.
REPEATS_BITS = True

def widen(v):
    """A 6-bit DAC value as DOSBox shows it in 8 bits (its screenshots' palette)."""
    return (v << 2) | (v >> 4)


class DosboxError(Exception):
    """The run failed as a run: DOSBox hung or the harness got no results."""


def config(settings, cycles, drive_c=None, drive_d=None, floppy=None, autoexec=None, scancodes=False, sections=None):
    """The one writer of DOSBox configurations (the runs here, DOSBox-X's
    runner, `make run`, the break-keys test): `settings` (name -> value) in
    [dosbox], a 386 at `cycles` (None: DOSBox's own automatic speed), no
    sound.  The autoexec mounts the two drives (and the floppy image as A:,
    then the current drive) and runs RUN.BAT, or is the lines `autoexec`.
    scancodes: the keys of the host's keyboard by scan code (usescancodes).
    sections: more sections, name -> {setting: value} (DOSBox-X: {"dos": {"ems": "emm386"}})."""
    more = "".join(f"[{name}]\n" + "".join(f"{k}={v}\n" for k, v in values.items())
                   for name, values in (sections or {}).items())
    lines = "".join(f"{k}={v}\n" for k, v in settings.items())
    if autoexec is None:
        autoexec = [f'mount c "{drive_c}"', f'mount d "{drive_d}"']
        autoexec += [f'imgmount a "{floppy}" -t floppy', "a:"] if floppy else ["c:"]
        autoexec.append("D:\\RUN.BAT")
    return ("[sdl]\noutput=surface\n" + ("usescancodes=true\n" if scancodes else "") + f"[dosbox]\n{lines}"
            + "[cpu]\ncore=normal\ncputype=386\n" + (f"cycles=fixed {cycles}\n" if cycles else "")
            + "[mixer]\nnosound=true\n[midi]\nmpu401=none\n[speaker]\npcspeaker=false\n" + more + "[autoexec]\n"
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
    harness.put_files(drive_c, files)
    program = harness.program_from_dos_dir(command, lambda name: any(p.name.upper() == name for p in drive_c.iterdir()))
    if program:
        shutil.copyfile(program, drive_c / program.name)
    if heap_paragraphs is not None:
        command = f"D:\\LOWMEM.COM {int(heap_paragraphs)} {command}"
    for helper in HELPERS:
        shutil.copyfile(harness.dos_file(helper, DosboxError), drive_d / helper)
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
    screen = Screen.from_dump(screen_bytes, state, DosboxError)
    out = (drive_d / "STDOUT.TXT").read_bytes() if stdout else None
    left = {p.name: p.read_bytes() for p in sorted(drive_c.iterdir()) if p.is_file()}
    return Result(int(code), int(kind), screen, out, left, seconds, log_text)


class _Screenshots:
    """DOSBox in a window on a private Xvfb display, watched through its own
    screenshots: Ctrl-F5 typed into the window makes DOSBox write the picture
    it shows, at the emulated mode's size (8 bits a pixel: with its
    palette), as a PNG into its capture folder."""

    def __init__(self, folder, env):
        self.folder, self.env, self.window = folder, env, None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.split()

    def wait_for_window(self, proc, deadline):
        """True once DOSBox's window shows; False when DOSBox ended first."""
        while time.monotonic() < deadline and proc.poll() is None:
            found = self.xdotool("search", "--class", "dosbox")
            if found:
                self.window = found[0]
                self.xdotool("windowactivate", self.window)
                return True
            time.sleep(0.1)
        return False

    def key(self, name):
        self.xdotool("key", "--window", self.window, name)

    def take(self, proc):
        """The picture DOSBox shows now (a harness.Frame), from a screenshot;
        None when DOSBox ended or wrote none."""
        import png  # Debian's python3-png
        for _ in range(3):  # a key typed through X now and then gets lost
            self.key("ctrl+F5")
            waited = time.monotonic()
            while time.monotonic() - waited < 3 and proc.poll() is None:
                for shot in sorted(self.folder.glob("*.png")):
                    try:
                        width, height, rows, _ = png.Reader(bytes=shot.read_bytes()).asRGB8()
                        rgb = b"".join(bytes(row) for row in rows)
                    except (png.Error, OSError, EOFError):
                        continue  # still being written
                    shot.unlink()
                    return harness.Frame(width, height, rgb)
                time.sleep(0.05)
        return None

    def await_pictures(self, pictures, keys, missed):
        """A while_running of harness.run_process: for each picture in turn,
        screenshots until one shows it, then `keys` typed; one that does not
        come within PICTURE_SECONDS, or while the screen stays the same for
        SETTLE_SECONDS, goes into `missed` (index -> last screenshot) and the
        keys are typed all the same; a screenshot that shows one of the
        harness.PICTURES_AHEAD pictures after the one awaited counts for that
        one, those before it missed with None (not shown at all)."""
        def watch(proc, deadline):
            if not self.wait_for_window(proc, deadline):
                return
            index = 0
            while index < len(pictures):
                since = changed = time.monotonic()
                last = None
                while True:
                    frame = self.take(proc)
                    ahead = next((j for j in range(index, min(len(pictures), index + harness.PICTURES_AHEAD))
                                  if frame is not None and pictures[j].shown_in(frame)), None)
                    if ahead is not None:
                        missed.update({j: None for j in range(index, ahead)})
                        index = ahead
                        break
                    now = time.monotonic()
                    if frame != last:
                        last, changed = frame, now
                    if proc.poll() is not None or now - since > PICTURE_SECONDS or now - changed > SETTLE_SECONDS:
                        missed[index] = last
                        break
                    time.sleep(0.1)
                if proc.poll() is not None:
                    missed.update({i: last for i in range(index, len(pictures)) if i not in missed})
                    return
                for key in keys:
                    self.key(X_KEYS[key])
                index += 1
        return watch


def run(command, files=(), machine="svga_s3", cycles=3000, keys=(), stdin=None, stdout=False,
        readonly=(), unprivileged=False, heap_paragraphs=None, clear_screen=False, timeout=30,
        keep=False, floppy=None, folder=None, pictures=(), picture_keys=()):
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
    pictures        harness.Pictures to wait for in turn, typing `picture_keys` (names of
                    X_KEYS) once each is shown: DOSBox then runs in a window on a private
                    Xvfb display (started again when it cannot open it) and the pictures
                    are its own screenshots; one not shown within PICTURE_SECONDS, or while
                    the screen stays the same for SETTLE_SECONDS, is missed and the keys are
                    typed all the same: Result.missed maps the index of each picture missed
                    (or not reached by the end) to the last screenshot (harness.Frame or None)
    """
    if machine not in MACHINES:
        raise ValueError(f"unknown machine {machine!r}")
    key_words = bios_key_words(keys)
    unprivileged = unprivileged or bool(readonly)
    as_other_user = unprivileged and os.geteuid() == 0

    # Another user must be able to reach the scratch folder: /tmp, not $TMPDIR.
    with harness.scratch_folder("dosbox", keep, "/tmp" if as_other_user else None) as scratch:
        home, drive_c, drive_d = scratch / "home", Path(folder) if folder else scratch / "c", scratch / "d"
        for d in (home, drive_c, drive_d):
            d.mkdir(exist_ok=d == drive_c and folder is not None)
        fill_drives(drive_c, drive_d, command, files, key_words, stdin, stdout, clear_screen, heap_paragraphs)
        settings = {"machine": machines.get(machine).start}
        if pictures:
            (scratch / "captures").mkdir()
            settings["captures"] = str(scratch / "captures")
        conf = scratch / "dosbox.conf"
        conf.write_text(config(settings, cycles, drive_c, drive_d, floppy, scancodes=bool(pictures)))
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
        what = f"{command!r} on {machine}"
        if not pictures:
            _, seconds = harness.run_process(argv, log_path, timeout, "DOSBox", what, DosboxError, env=env, cwd=scratch)
            return results(command, keys, stdout, drive_c, drive_d, seconds, log_path.read_text(errors="replace"))
        del env["SDL_VIDEODRIVER"]
        try:
            xvfb, env["DISPLAY"] = harness.start_xvfb()
        except RuntimeError as e:
            raise DosboxError(str(e)) from None
        try:
            for _ in range(WINDOW_STARTS):
                shots, missed = _Screenshots(scratch / "captures", env), {}
                _, seconds = harness.run_process(argv, log_path, timeout, "DOSBox", what, DosboxError, env=env,
                                                 cwd=scratch, while_running=shots.await_pictures(pictures, picture_keys,
                                                                                                  missed))
                if shots.window is not None:
                    break
        finally:
            xvfb.terminate()  # lets Xvfb remove its lock file
            xvfb.wait()
        if shots.window is None:
            raise DosboxError(f"DOSBox never opened its window for {what}:\n"
                              + log_path.read_text(errors="replace")[-2000:])
        r = results(command, keys, stdout, drive_c, drive_d, seconds, log_path.read_text(errors="replace"))
        r.missed = missed
        return r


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
        stdin = (stdin or b"") + harness.stdin_bytes(*[int(k, 16) if k.lower().startswith("0x") else k for k in a.stdin_key])
    try:
        r = run(" ".join(a.command), files=a.file, machine=a.machine, cycles=a.cycles, keys=keys, stdin=stdin,
                stdout=a.stdout, readonly=a.readonly, unprivileged=a.nobody, heap_paragraphs=a.heap,
                clear_screen=a.cls, timeout=a.timeout, keep=a.keep)
    except DosboxError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    print(f"exit code {r.exit_code} (termination type {r.exit_type}), {r.seconds:.2f} s")
    harness.show(r, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
