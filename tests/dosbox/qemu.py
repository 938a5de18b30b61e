#!/usr/bin/env python3
"""Runs a DOS program on FreeDOS in QEMU (qemu-system-i386 -cpu 486, TCG)
and collects what it leaves; the QEMU sibling of dosbox.py.

Every run gets a scratch folder of its own (so runs can go in parallel):

    boot.img   a copy of tests/fixtures/freedos/freedos722.img, drive A: (the
               harness): CONFIG.SYS, AUTOEXEC.BAT, RUN.BAT, the helpers from
               build/dos/ (SCRDUMP, LOWMEM, PORTOUT) and the results
    data.img   drive B:, the program's current directory: a fresh 1.44 MB
               FAT12 floppy made with mtools (floppy.py) holding `files`,
               unless the caller brings its own image (`disk=`)
    qmp.sock   QEMU's QMP socket: keys (send-key), screendumps, memory reads
    debug.txt  QEMU's debug console (port E9h): "S" when the program starts
    cut.rules  with cut_at or fail_writes: the blkdebug rules that fail B:'s sector writes

RUN.BAT runs the command line on B: with standard input and output
redirected as asked, writes its exit code (FreeCOM's %ERRORLEVEL%: the shell
has already taken the code with INT 21h AH=4Dh, and FreeDOS answers that
call only once, so a later program reads 0) and copies the text screen
(SCRDUMP.COM), then PORTOUT.COM ends QEMU
through the isa-debug-exit port.  The runner waits for that end, never for
a fixed time; a run that does not end within the timeout is killed and
reported as QemuError.

Python use (the same shape as dosbox.run):

    import qemu
    r = qemu.run("MODESETU.COM", files=["build/dos/VCFG.DAT"], machine="qemu_std",
                 keys=["Down", "Enter"])
    r.exit_code, r.exit_type, r.screen.rows[0], r.files["VMODE.CFG"], r.seconds

run(command, files=(), machine="qemu_std", keys=(), stdin=None, stdout=False, disk=None,
    write_protected=False, heap_paragraphs=None, timeout=60, keep=False, window=False, cut_at=None,
    fail_writes=None, boot_files=None)

    command         the DOS command line, run on B:; a program named first that is
                    not among `files` (nor on `disk`) is copied there from build/dos/
    files           files for B:: a mapping name -> bytes or host path, or host paths
    machine         a QEMU machine of machines.py (qemu_std, qemu_lgpl_banshee, ...)
    keys            typed on the emulated PS/2 keyboard (QMP send-key) once the
                    program has started, one after the other; each key is waited
                    for until the BIOS keyboard buffer has taken it and it has been
                    read from there.  A key is a name of harness.NAMED_KEYS ("Down",
                    "Enter", "Esc", "F1"...), one character ("y", "P"), an INT 16h
                    word whose character is a control character (0x2E03 = Ctrl-C),
                    a QEMU key combination ("ctrl-c", "shift-p"), or a callable
                    f(vm) run at that point with the live Machine (below)
    stdin           bytes for redirected standard input (COMMAND < file)
    stdout          True: redirect standard output to a file; Result.stdout holds it
    disk            the host path of a floppy image to use as B: instead of a fresh
                    one; it is used in place, so the caller can check it afterwards
                    (fsck.fat -n) and read files back (Result.files, or floppy.py).
                    floppy.make_disk(path, files) builds a 1.44 MB one; set attributes
                    on it with mtools (floppy.mtools("mattrib", "-i", PATH, "+r", "::VMODE.CFG"))
    write_protected True: B: is a write-protected medium (QEMU readonly=on); a write
                    makes DOS ask "Abort, Ignore, Retry, Fail?" (answer with answer_every)
    heap_paragraphs run the command under LOWMEM.COM, which leaves the program only
                    about this many paragraphs of conventional memory beyond its 64 KiB
    timeout         seconds before a hung QEMU is killed (QemuError); None: no limit
    keep            keep the scratch folder (its path is printed on stderr)
    window          show the PC in QEMU's own window (make run) instead of headless;
                    closing the window ends the run: exit_code and screen are then
                    None, files (and stdout, when there) what B: held
    cut_at          a power cut at B:'s sector write number cut_at: QEMU's blkdebug
                    driver (a rules file, write_rules) lets the writes before it
                    reach the image and fails it and every later one with EIO, so
                    the image afterwards is the disk as a power loss after
                    cut_at - 1 sector writes leaves it; DOS asks "Abort, Retry,
                    Fail?" for each failed write (answer with answer_every)
    fail_writes     (first, count): a disk that fails for a while: B:'s sector writes
                    number first to first + count - 1 fail with EIO, the others reach
                    the image.  DOS's own retries are writes too: FreeDOS retries a
                    failed sector four times before it asks, and each answer of Retry
                    is one more write, so (2, 5) makes DOS ask once at the second write
                    of the run, and a Retry then succeeds
    boot_files      files for A:, the harness's floppy (a mapping name -> bytes or host
                    path), such as a batch file the command calls from there

harness.Result: exit_code, exit_type (None: FreeCOM keeps the termination type to
itself; DOSBox's runners have it), screen (harness.Screen: the 80x25 text screen after the run),
stdout, files (name -> bytes: the files on B: afterwards), seconds, log (QEMU's
own output).

A callable key gets the running Machine `vm` with:
    vm.send(key)             types one key and waits until it has been read
    vm.screendump()          the screen as a harness.Frame (width, height, RGB bytes)
    vm.text_screen()         the 80x25 text screen (harness.Screen, mode unknown)
    vm.pause(seconds)        sleeps (QemuError once the run's time is up)
when_mode(mode, key) is such a callable: it waits until the video mode in
the BIOS data area is `mode` (13h: the program has switched to graphics),
then types `key`.
answer_every(text, key) is such a callable, the last key of a run: it answers every prompt ending in `text` until QEMU ends: FreeDOS's
critical-error prompt is "(A)bort, (I)gnore, (R)etry, (F)ail?" and comes
again for each sector it cannot write, e.g.
    qemu.run("MODESETU.COM", disk=img, write_protected=True,
             keys=["Enter", qemu.answer_every("(F)ail?", "f")])

Command line: python3 tests/dosbox/qemu.py --help
"""

import json
import shutil
import socket
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import floppy  # noqa: E402
import harness  # noqa: E402
import machines  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
BOOT_IMAGE = REPO / "tests" / "fixtures" / "freedos" / "freedos722.img"
HELPERS = ("SCRDUMP.COM", "LOWMEM.COM", "PORTOUT.COM")
DEBUG_EXIT_PORT = "F4"
# The emulated PC's memory (-m), in MB.
MEMORY_MB = 16
DEBUG_CONSOLE_PORT = "E9"
STARTED = ord("S")  # written to the debug console just before the command
BOOT_TRIES = 3  # boots of FreeDOS a run may take when the PC resets before the command
CONFIG_SYS = "FILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM /E:512 /P\r\n"
AUTOEXEC_BAT = "@echo off\r\nB:\r\nA:\\RUN.BAT\r\n"
# The BIOS keyboard buffer in the BIOS data area: head and tail offsets at
# 41Ah and 41Ch, the ring's start and end offsets at 480h and 482h.
KEYBOARD_HEAD = 0x41A
KEYBOARD_RING = 0x480
KEYBOARD_FLAGS = 0x417  # bits 0-3: right shift, left shift, Ctrl, Alt held down
VIDEO_MODE = 0x449

# QEMU key codes of the keys harness.NAMED_KEYS names, and of the characters.
QCODES = {"Esc": "esc", "Enter": "ret", "Space": "spc", "Backspace": "backspace", "Tab": "tab",
          "Up": "up", "Down": "down", "Left": "left", "Right": "right", "Home": "home", "End": "end",
          "PgUp": "pgup", "PgDn": "pgdn", "Ins": "insert", "Del": "delete",
          **{f"F{i}": f"f{i}" for i in range(1, 11)}}
CHAR_QCODES = {"-": "minus", "=": "equal", "[": "bracket_left", "]": "bracket_right", ";": "semicolon",
               "'": "apostrophe", "`": "grave_accent", "\\": "backslash", ",": "comma", ".": "dot",
               "/": "slash", " ": "spc"}


class QemuError(Exception):
    """The run failed as a run: QEMU hung, a key was not taken, or the harness got no results."""


class BootReset(QemuError):
    """The emulated PC reset (-no-reboot: QEMU ends with status 0) before
    RUN.BAT started the command: FreeDOS's boot failed, not the program."""


# QEMU widens 15-bit components by a shift, others by repeating bits: only
# each component's own bits can be compared.
REPEATS_BITS = False

def widen(v):
    """A 6-bit DAC value as QEMU's screendump shows it in 8 bits."""
    return v << 2 | (3 if v & 1 else 0)


def qcode(key):
    """A key as the QEMU key combination that types it ("down", "shift-p", "ctrl-c")."""
    if callable(key):
        raise ValueError("a callable is not a key")
    if isinstance(key, int):
        char = key & 0xFF
        if 1 <= char <= 26:
            return "ctrl-" + chr(ord("a") + char - 1)
        if char == 0x1B:
            return "esc"
        if char == 0x0D:
            return "ret"
        if 32 <= char < 127:
            return qcode(chr(char))
        for name, word in harness.NAMED_KEYS.items():
            if word == key:
                return QCODES[name]
        raise ValueError(f"no QEMU key for the word {key:#06x}")
    if key in QCODES:
        return QCODES[key]
    if len(key) == 1 and ord(key) < 128:
        shifted = key in harness.SHIFTED or key.isupper()
        base = harness.SHIFTED.get(key, key.lower())
        name = CHAR_QCODES.get(base, base)
        return ("shift-" if shifted else "") + name
    if "-" in key or key.islower():
        return key  # a QEMU combination as it is
    raise ValueError(f"unknown key: {key!r}")


def read_ppm(data):
    """A binary PPM (P6, maxval 255) as a harness.Frame."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise QemuError("not a P6 screendump")
    w, h = int(fields[1]), int(fields[2])
    return harness.Frame(w, h, data[pos + 1:pos + 1 + 3 * w * h])


class Machine:
    """A running QEMU: its QMP connection, keys, screendumps and memory."""

    def __init__(self, proc, scratch, deadline):
        self.proc, self.scratch, self.deadline = proc, scratch, deadline
        self.sock = None
        self.buffer = b""
        self.answers = 0  # prompts answer_every answered

    def _check_time(self, what):
        if self.proc.poll() is not None:
            raise QemuError(f"QEMU ended while waiting for {what}")
        if time.monotonic() > self.deadline:
            raise QemuError(f"timed out waiting for {what}")

    def connect(self):
        path = str(self.scratch / "qmp.sock")
        while True:
            self._check_time("QEMU's QMP socket")
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                time.sleep(0.02)
        self._message()  # the greeting
        self.command("qmp_capabilities")

    def _message(self):
        while b"\n" not in self.buffer:
            self.sock.settimeout(max(0.1, self.deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise QemuError("QMP did not answer") from None
            if not chunk:
                raise QemuError("QMP connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def command(self, name, **arguments):
        msg = {"execute": name}
        if arguments:
            msg["arguments"] = arguments
        self.sock.sendall(json.dumps(msg).encode() + b"\n")
        while True:
            reply = self._message()
            if "event" in reply:
                continue
            if "error" in reply:
                raise QemuError(f"QMP {name}: {reply['error'].get('desc')}")
            return reply.get("return")

    def human(self, line):
        return self.command("human-monitor-command", **{"command-line": line})

    def memory(self, address, count):
        """`count` bytes of the guest's physical memory at `address`."""
        path = self.scratch / "mem.bin"
        self.human(f"pmemsave {address} {count} \"{path}\"")
        return path.read_bytes()

    def _keyboard_words(self):
        m = self.memory(KEYBOARD_HEAD, 4)
        ring = self.memory(KEYBOARD_RING, 4)
        return m[0] | m[1] << 8, m[2] | m[3] << 8, ring[0] | ring[1] << 8, ring[2] | ring[3] << 8

    def send(self, key):
        """Types `key` (or runs it, when callable) and waits until the program has read it
        and its modifier keys are up again."""
        if callable(key):
            key(self)
            return
        combo = qcode(key)
        _, tail, start, end = self._keyboard_words()
        self.command("send-key", keys=[{"type": "qcode", "data": k} for k in combo.split("-")], **{"hold-time": 20})
        size = end - start
        while True:
            self._check_time(f"the key {key!r} to be read")
            head, now, _, _ = self._keyboard_words()
            # Read, and no shift, Ctrl or Alt still held down (the BIOS's
            # shift flags at 417h): a later key must not come modified.
            if (now - tail) % size >= 2 and head == now and not self.memory(KEYBOARD_FLAGS, 1)[0] & 0x0F:
                return
            time.sleep(0.02)

    def pause(self, seconds):
        """Sleeps, but not past the run's time (then QemuError)."""
        self._check_time("the screen")
        time.sleep(seconds)

    def screendump(self):
        path = self.scratch / "screen.ppm"
        self.command("screendump", filename=str(path))
        return read_ppm(path.read_bytes())

    def text_screen(self):
        return harness.Screen(self.memory(0xB8000, 4000), 0, 80, (0, 0))

    def started(self):
        """Waits until RUN.BAT is about to start the command."""
        path = self.scratch / "debug.txt"
        while not _started(self.scratch):
            if self.proc.poll() == 0:
                raise BootReset("the PC reset before the command started")
            self._check_time("the command to start")
            time.sleep(0.02)


def when_mode(mode, key):
    """A callable key: waits until the BIOS data area's video mode (0449h) is
    `mode`, then types `key` and waits until it has been read."""
    def typed(vm):
        while vm.memory(VIDEO_MODE, 1)[0] != mode:
            vm.pause(0.005)
        vm.send(key)
    return typed


def answer_every(text, key, seen=None):
    """A callable key, the last of a run: types `key` each time the line at
    the cursor ends with `text` (DOS asks again for each sector it cannot
    write), until QEMU ends, counting them in vm.answers;
    the text screen at each prompt is appended to the list `seen`, if given."""
    if isinstance(text, str):
        text = text.encode("latin-1")

    def answer(vm):
        try:
            while vm.proc.poll() is None:
                cursor = vm.memory(0x450, 2)  # BIOS data area: page 0's column, row
                row = cursor[1]
                line = vm.memory(0xB8000 + 160 * row, 160)[::2].rstrip(b" \0")
                if line.endswith(text):
                    vm.answers += 1
                    if seen is not None:
                        seen.append(vm.text_screen().text())
                    vm.command("send-key", keys=[{"type": "qcode", "data": k} for k in qcode(key).split("-")])
                    while vm.memory(0x450, 2) == cursor:
                        vm.pause(0.05)
                else:
                    vm.pause(0.1)
        except (QemuError, OSError):
            if vm.proc.poll() is None:
                raise
    return answer


def _started(scratch):
    """Whether RUN.BAT has reached the command (its mark on the debug console)."""
    path = scratch / "debug.txt"
    return path.is_file() and bytes([STARTED]) in path.read_bytes()


def _ends(proc, seconds=10):
    """True once QEMU has ended, waiting up to `seconds` for it."""
    try:
        proc.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def _batch(command, stdin, stdout):
    line = command
    if stdin is not None:
        line += " < A:\\STDIN.BIN"
    if stdout:
        line += " > A:\\STDOUT.TXT"
    lines = ["@echo off", f"A:\\PORTOUT.COM {DEBUG_CONSOLE_PORT} {STARTED}", line, "echo %ERRORLEVEL% > A:\\EXIT.TXT",
             "A:\\SCRDUMP.COM A:\\SCREEN.BIN A:\\STATE.BIN", f"A:\\PORTOUT.COM {DEBUG_EXIT_PORT} 0", ""]
    return "\r\n".join(lines).encode("ascii")


def write_rules(path, cut_at=None, fail_writes=None):
    """A blkdebug rules file at `path`: each write (one sector of the floppy)
    steps the state from 1 on.  With cut_at = n the first n - 1 writes go
    through and the nth and every later one fail with EIO (at state n the
    error holds); with fail_writes = (first, count) the writes of the states
    first .. first + count - 1 fail, once each, and the later ones go through."""
    first, count = fail_writes or (1, 0)
    last = max(cut_at or 1, first + count)
    steps = "".join(f'[set-state]\nevent = "pwritev"\nstate = "{k}"\nnew_state = "{k + 1}"\n\n' for k in range(1, last))
    error = '[inject-error]\nevent = "pwritev"\nstate = "{}"\nerrno = "5"\niotype = "write"\n{}\n'
    window = "".join(error.format(k, 'once = "on"\n') for k in range(first, first + count))
    Path(path).write_text(steps + window + (error.format(cut_at, "") if cut_at is not None else ""))


def argv(machine, boot, data, scratch, write_protected=False, window=False, cut_rules=None):
    """The qemu-system-i386 command line of `machine` booting `boot` with `data` as B:
    (window: on QEMU's own display, else headless; cut_rules: a blkdebug rules
    file in front of B:)."""
    m = machines.get(machine)
    if m.emulator != "qemu":
        raise ValueError(f"{machine} is not a QEMU machine")
    image = f"blkdebug:{cut_rules}:{data}" if cut_rules is not None else data
    data_drive = f"file={image},format=raw,if=floppy,index=1" + (",readonly=on" if write_protected else "")
    display = [] if window else ["-display", "none"]
    return ["qemu-system-i386", "-cpu", "486", "-m", str(MEMORY_MB), "-no-reboot", *display, "-boot", "a", "-drive", f"file={boot},format=raw,if=floppy,index=0", "-drive", data_drive,
            "-device", f"isa-debug-exit,iobase=0x{DEBUG_EXIT_PORT},iosize=0x04",
            "-chardev", f"file,id=debug,path={scratch / 'debug.txt'}", "-device", "isa-debugcon,chardev=debug",
            "-qmp", f"unix:{scratch / 'qmp.sock'},server=on,wait=off", *m.start]


def prepare_boot(boot, run_bat=None):
    """A copy of the FreeDOS floppy at `boot` with our CONFIG.SYS, AUTOEXEC.BAT, RUN.BAT and helpers."""
    shutil.copyfile(BOOT_IMAGE, boot)
    files = {"CONFIG.SYS": CONFIG_SYS.encode(), "AUTOEXEC.BAT": AUTOEXEC_BAT.encode()}
    if run_bat is not None:
        files["RUN.BAT"] = run_bat
    for helper in HELPERS:
        files[helper] = harness.dos_file(helper, QemuError)
    floppy.put_files(boot, files)


def prepare_data(scratch, disk, files, command, heap_paragraphs):
    """Drive B:, the program's: `disk` with `files` added, or a fresh floppy
    in `scratch` holding them, and the program named first in `command` from
    build/dos/ when B: lacks it.  Returns the image and the command line to
    run (under LOWMEM.COM when `heap_paragraphs` is given)."""
    data = Path(disk) if disk is not None else floppy.make_disk(scratch / "data.img", files)
    if disk is not None and files:
        floppy.put_files(data, files)
    program = harness.program_from_dos_dir(command, lambda name: floppy.read_file(data, name) is not None)
    if program:
        floppy.put_files(data, [program])
    if heap_paragraphs is not None:
        command = f"A:\\LOWMEM.COM {int(heap_paragraphs)} {command}"
    return data, command


def run(command, files=(), machine="qemu_std", keys=(), stdin=None, stdout=False, disk=None, write_protected=False,
        heap_paragraphs=None, timeout=60, keep=False, window=False, cut_at=None, fail_writes=None, boot_files=None):
    """Runs one DOS command line on drive B: of FreeDOS in a fresh QEMU and returns a Result
    (the options: this module's docstring)."""
    with harness.scratch_folder("qemu", keep) as scratch:
        boot = scratch / "boot.img"
        data, command = prepare_data(scratch, disk, files, command, heap_paragraphs)
        prepare_boot(boot, run_bat=_batch(command, stdin, stdout))
        if stdin is not None:
            floppy.put_files(boot, {"STDIN.BIN": bytes(stdin)})
        if boot_files:
            floppy.put_files(boot, boot_files)

        def type_keys(proc, deadline):
            vm = Machine(proc, scratch, deadline)
            try:
                vm.connect()
                vm.started()
                for n, key in enumerate(keys, 1):
                    try:
                        vm.send(key)
                    except (QemuError, OSError):
                        # The last key may end the program, and with it QEMU,
                        # before the wait sees the key read (QMP then closes
                        # under it); what the run left tells the rest.
                        if n < len(keys) or not _ends(proc):
                            raise
            finally:
                if vm.sock:
                    vm.sock.close()

        cut_rules = None
        if cut_at is not None or fail_writes is not None:
            cut_rules = scratch / "cut.rules"
            write_rules(cut_rules, cut_at, fail_writes)
        log_path = scratch / "qemu.log"
        # Now and then, on a busy machine, the emulated PC resets while
        # FreeDOS boots, before anything of the run has happened (no sector of
        # B: written, the command not started): that boot is tried again.
        for boot_try in range(1, BOOT_TRIES + 1):
            (scratch / "debug.txt").unlink(missing_ok=True)
            try:
                status, seconds = harness.run_process(
                    argv(machine, boot, data, scratch, write_protected, window, cut_rules), log_path, timeout,
                    "QEMU", f"{command!r} on {machine}", QemuError, while_running=type_keys if keys else None,
                    cwd=scratch)
            except BootReset:
                status = 0
            if window or status != 0 or _started(scratch) or boot_try == BOOT_TRIES:
                break
            print(f"qemu: the PC reset while FreeDOS booted ({command!r} on {machine}); booting again",
                  file=sys.stderr)
        log_text = log_path.read_text(errors="replace")
        if window and status == 0:
            # The user closed QEMU's window (QEMU then ends with status 0):
            # no results from the harness, but B: as the run left it.
            out = floppy.read_file(boot, "STDOUT.TXT") if stdout else None
            left = {name: content for name, content in floppy.listing(data, hidden=False).items() if content is not None}
            return harness.Result(None, None, None, out, left, seconds, log_text)
        if status == 0:
            when = "while the command ran" if _started(scratch) else f"before the command started, {BOOT_TRIES} times"
            raise QemuError(f"the emulated PC reset {when} (QEMU ended with status 0); it said:\n{log_text[-2000:]}")
        if status != 1:
            raise QemuError(f"QEMU ended with status {status}, not through the harness; it said:\n{log_text[-2000:]}")
        code, screen, out, left = results(boot, data, stdout, f"{command!r} on {machine}", log_text)
        return harness.Result(code, None, screen, out, left, seconds, log_text)


def results(boot, data, stdout, what, log_text, error_class=QemuError):
    """What RUN.BAT left on the FreeDOS floppy `boot` and the program on
    `data` after the run of `what`: (exit code, screen, standard output or
    None, the files on B: as name -> bytes)."""
    exit_txt, screen_bytes, state = (floppy.read_file(boot, n) for n in ("EXIT.TXT", "SCREEN.BIN", "STATE.BIN"))
    if exit_txt is None or screen_bytes is None or state is None:
        raise error_class(f"no results from the run of {what}; the emulator said:\n{log_text[-2000:]}")
    code = exit_txt.decode().split()[0]
    screen = harness.Screen.from_dump(screen_bytes, state, error_class)
    out = (floppy.read_file(boot, "STDOUT.TXT") or b"") if stdout else None
    left = {name: content for name, content in floppy.listing(data, hidden=False).items() if content is not None}
    return int(code), screen, out, left


def main(argv_=None):
    ap = harness.freedos_arguments("QEMU (headless, -cpu 486)", machines.names("qemu"), "qemu_std",
                                   "key to type once the program runs: a name (Enter, Esc, Up...), one character, "
                                   "or a QEMU combination (ctrl-c)")
    ap.add_argument("--window", action="store_true", help="show the PC in QEMU's window")
    a = ap.parse_args(argv_)
    stdin = harness.stdin_of(a)
    try:
        r = run(" ".join(a.command), files=a.file, machine=a.machine, keys=a.key, stdin=stdin, stdout=a.stdout,
                disk=a.disk, write_protected=a.write_protected, heap_paragraphs=a.heap, timeout=a.timeout or None, keep=a.keep,
                window=a.window)
    except QemuError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    if r.exit_code is None:
        print(f"QEMU's window was closed before the run ended, {r.seconds:.2f} s")
    else:
        print(f"exit code {r.exit_code}, {r.seconds:.2f} s")
    harness.show(r, a.out, drive="B:")
    return 0


if __name__ == "__main__":
    sys.exit(main())
