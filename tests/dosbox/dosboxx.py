#!/usr/bin/env python3
"""Runs a DOS program headless in DOSBox-X and collects what it leaves, like
dosbox.py does for DOSBox 0.74 (same RUN.BAT, helpers and Result).

DOSBox-X here is the WebAssembly build of the npm package `emulators`
(pinned in tests/dosboxx/package-lock.json; scripts/deps.sh installs it into
tests/dosboxx/node_modules/), driven by tests/dosboxx/run.mjs, one node process per run.  Every run gets a
scratch folder of its own:

    tree/c/, tree/d/  drives C: and D: as handed to the emulator (the files,
                      the helpers, RUN.BAT)
    out/              the emulator's files afterwards (out/c/, out/d/)
    job.json          what run.mjs is asked to do; console.txt what it saw

RUN.BAT ends by printing an end marker instead of `exit` (which does not end
DOSBox-X): the runner watches the console for it and then copies the files
back.  This build sometimes traps in DOS_CloseFile when a program's
redirected standard output is closed at its end; such a run (and only such
a run) is tried again.  It opens read-only files for writing, so no case
with read-only files runs here.

Python use:

    import dosboxx
    r = dosboxx.run("MODESETU.COM", files=["build/dos/VCFG.DAT"], machine="dosboxx_svga_s3",
                    keys=["Down", "Enter"])
    r.exit_code, r.screen.rows[0], r.files["VMODE.CFG"]

Command line: python3 tests/dosbox/dosboxx.py --help
"""

import argparse
import json
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import dosbox
import harness
import machines
from dosbox import DosboxError

RUNNER = harness.REPO / "tests" / "dosboxx" / "run.mjs"
MARKER = "VMODE-RUN-END"
TRAP = "DOS_CloseFile"  # the function named in the trap's stack
ATTEMPTS = 4  # runs of one case when each traps there

CYCLES = 30000  # the emulated CPU's speed unless a run says otherwise (also the web page's)
# Awaited pictures (run's pictures): the longest one may take to come, and
# how long an unchanged screen that is not the picture counts as final.
PICTURE_SECONDS = 60
SETTLE_SECONDS = 5

# Keys typed on the emulated keyboard, as GLFW key codes.
GLFW_KEYS = {"Esc": 256, "Enter": 257, "Tab": 258, "Backspace": 259, "Right": 262, "Left": 263, "Down": 264,
             "Up": 265, "Space": 32}


class FrameNotShown(DosboxError):
    """The awaited picture never appeared; `last` is the last one shown (a
    harness.Frame) or None."""

    def __init__(self, message, last):
        super().__init__(message)
        self.last = last


# A 6-bit DAC value as DOSBox-X shows it in 8 bits: as DOSBox does.
widen = dosbox.widen
# DOSBox-X widens a 5- or 6-bit colour component to 8 bits by repeating its
# bits (31 as 255, 4 as 33), as DOSBox does.
REPEATS_BITS = True


def settings(machine):
    """The [dosbox] settings that start `machine` (a DOSBox-X machine of
    machines.py): its own, and fastbioslogo (no 2-second pause at the BIOS logo)."""
    found = dict(line.split("=", 1) for line in machines.get(machine).start)
    found["fastbioslogo"] = "true"
    return found


def _run_once(scratch, command, machine, cycles, keys, key_words, stdin, stdout, heap_paragraphs, files, pictures,
              picture_keys, miss_ends, sections, timeout):
    tree, out = scratch / "tree", scratch / "out"
    for d in (tree / "c", tree / "d", out):
        d.mkdir(parents=True)
    dosbox.fill_drives(tree / "c", tree / "d", command, files, key_words, stdin, stdout, clear_screen=False,
                       heap_paragraphs=heap_paragraphs, last=f"echo {MARKER}")
    job = {"conf": dosbox.config(settings(machine), cycles, "c", "d", sections=sections), "tree": str(tree),
           "out": str(out), "console": str(scratch / "console.txt"), "marker": MARKER}
    if pictures:
        job["pictures"] = {"list": [[{"width": f.width, "height": f.height, "masks": list(p.masks),
                                      "sha256": p.digest(f)} for f in p.frames] for p in pictures], "keys": [GLFW_KEYS[k] for k in picture_keys],
                           "timeoutMs": int(timeout * 1000 * 0.8) if miss_ends else int(PICTURE_SECONDS * 1000),
                           "settleMs": int(SETTLE_SECONDS * 1000) if not miss_ends else int(timeout * 1000),
                           "lookahead": harness.PICTURES_AHEAD, "last": str(scratch / "last"), "report": str(scratch / "shown.json"),
                           "missEnds": miss_ends}
    (scratch / "job.json").write_text(json.dumps(job))

    status, seconds = harness.run_process(["node", str(RUNNER), str(scratch / "job.json")], scratch / "node.log",
                                         timeout, "DOSBox-X", f"{command!r} on {machine}", DosboxError)
    log_text = (scratch / "node.log").read_text(errors="replace")
    console = scratch / "console.txt"
    if console.exists():
        log_text = console.read_text(errors="replace") + "\n" + log_text
    if status == 4:
        last = _last_frame(scratch, len(json.loads((scratch / "shown.json").read_text())["shown"]) - 1)
        raise FrameNotShown("DOSBox-X never showed the expected picture: "
                            f"{harness.frame_difference(last, pictures[0].frames[0])}", last)
    if status != 0:
        return None, log_text
    if pictures:
        shown = json.loads((scratch / "shown.json").read_text())["shown"]
        missed = {i: _last_frame(scratch, i) for i, ok in enumerate(shown) if not ok}
    result = dosbox.results(command, keys, stdout, out / "c", out / "d", seconds, log_text)
    if pictures:
        result.missed = missed
    return result, log_text


def _last_frame(scratch, index):
    """The last frame DOSBox-X showed while picture `index` was awaited (None: none)."""
    header, _, rgb = (scratch / f"last-{index}.rgb").read_bytes().partition(b"\n")
    return harness.Frame(*map(int, header.split()), rgb) if header else None


def run(command, files=(), machine="dosboxx_svga_s3", cycles=CYCLES, keys=(), stdin=None, stdout=False,
        heap_paragraphs=None, frame=None, frame_keys=(), pictures=(), picture_keys=(), sections=None,
        timeout=60, keep=False):
    """Runs one DOS command line on drive C: in a fresh DOSBox-X and returns a
    harness.Result; its `attempts` tells how many runs it took.

    command, files, cycles, keys, stdin, stdout: as dosbox.run (no clear_screen: this
                build traps or hangs in the shell's cls)
    machine     a DOSBox-X machine of machines.py
    heap_paragraphs as dosbox.run
    frame       a picture (.width, .height, .rgb: 3 bytes a pixel, row by row): the run
                waits until DOSBox-X shows exactly this (FrameNotShown if it never
                does; mode 13h shows as 640x400, each pixel 2 x 2, the DAC widened
                by `widen`), then types `frame_keys` (names of GLFW_KEYS) on the
                emulated keyboard
    pictures    harness.Pictures the run waits for in turn, typing `picture_keys` (names of
                GLFW_KEYS) once each is shown; one not shown within PICTURE_SECONDS, or
                when the screen has not changed for SETTLE_SECONDS, is missed and the
                keys are typed all the same: Result.missed maps the index of each
                picture missed (or not reached by the end) to the last frame shown then
                (a harness.Frame, or None); a frame that shows one of the
                harness.PICTURES_AHEAD pictures after the one awaited counts for that
                one, those before it missed with None (not shown at all)
    sections    more configuration sections, name -> {setting: value}: {"dos": {"ems": "emm386"}}
                runs DOS programs in virtual 8086 mode under DOSBox-X's own EMM386
    timeout     seconds before a hung run is killed (DosboxError)
    keep        keep the scratch folders (their paths are printed on stderr)
    """
    if machines.get(machine).emulator != "dosboxx":
        raise ValueError(f"{machine!r} is not a DOSBox-X machine")
    key_words = dosbox.bios_key_words(keys)
    if not (RUNNER.parent / "node_modules").is_dir():
        raise DosboxError(f"{RUNNER.parent / 'node_modules'} is missing: install DOSBox-X for node with scripts/deps.sh")
    if frame is not None and pictures:
        raise ValueError("a run waits for one frame or for pictures, not both")
    awaited, awaited_keys = ((harness.Picture((frame,)),), frame_keys) if frame is not None else (tuple(pictures), picture_keys)
    logs = []
    for attempt in range(1, ATTEMPTS + 1):
        with harness.scratch_folder("dosboxx", keep) as scratch:
            result, log_text = _run_once(scratch, command, machine, cycles, keys, key_words, stdin, stdout,
                                         heap_paragraphs, files, awaited, awaited_keys, frame is not None,
                                         sections, timeout)
        if result is not None:
            result.attempts = attempt
            return result
        logs.append(log_text)
        if TRAP not in log_text:
            break
    raise DosboxError(f"DOSBox-X failed on {command!r} ({len(logs)} runs); it said:\n{logs[-1][-3000:]}")


def main(argv=None):
    ap = argparse.ArgumentParser(description="Run a DOS command line headless in DOSBox-X (cputype=386) and show "
                                 "its exit code, screen, standard output and the files it left.")
    ap.add_argument("command", nargs="+", help="the DOS command line, e.g. VBEDETEC.COM")
    ap.add_argument("-m", "--machine", default="dosboxx_svga_s3", choices=machines.names("dosboxx"))
    ap.add_argument("--cycles", type=int, default=CYCLES)
    ap.add_argument("-f", "--file", action="append", default=[], help="host file to put in C: (repeatable)")
    ap.add_argument("-k", "--key", action="append", default=[],
                    help="key for the BIOS buffer: a name (Enter, Esc, Up...), one character or a hex word 0x1C0D")
    ap.add_argument("--stdin-key", action="append", default=[], help="key for redirected standard input")
    ap.add_argument("--stdout", action="store_true", help="redirect standard output to a file and show it")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    ap.add_argument("--out", help="host folder to copy the files left in C: into")
    a = ap.parse_args(argv)

    hexkey = lambda k: int(k, 16) if k.lower().startswith("0x") else k  # noqa: E731
    stdin = harness.stdin_bytes(*map(hexkey, a.stdin_key)) if a.stdin_key else None
    try:
        r = run(" ".join(a.command), files=a.file, machine=a.machine, cycles=a.cycles, keys=list(map(hexkey, a.key)),
                stdin=stdin, stdout=a.stdout, timeout=a.timeout, keep=a.keep)
    except DosboxError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    print(f"exit code {r.exit_code} (termination type {r.exit_type}), {r.seconds:.2f} s, {r.attempts} run(s)")
    harness.show(r, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
