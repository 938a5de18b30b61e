#!/usr/bin/env python3
"""MODETEST.COM for real: every mode the menu offers, set as an engine sets it
and shown as the test card, on the machines of machines.py, each picture
compared pixel for pixel with the previewer's (pcsim modetest on the
machine's capture, at the mode's own size and pixel format).

The program announces each picture it has drawn by its number at 0040:00F0
(physical 4F0h); the runner waits for that number, takes the emulator's
picture, compares it and types a key for the next.  QEMU: its screendump;
DOSBox-X: its frames (tests/dosboxx/run.mjs waits for each picture in turn);
DOSBox 0.74: its own screenshots (Ctrl-F5) from a window on a private Xvfb
display.  A picture the emulator shows differently, and a mode the BIOS
refuses, are findings for the users of that machine: FINDINGS names them,
the README's machine table shows them, and a test fails only when a machine
behaves otherwise than that.

Also here: MODETEST.COM with a bad or missing VMODE.CFG, each line and exit
code and the text screen after it.

    python3 tests/dosbox/test_modetest.py [ModeTest.test_qemu_std_sample ModeTest.test_qemu_std_all ...]

CMake labels the runs of every picture "modes": make test-modes runs them.
"""

import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest

import harness
import machines
import test_modesetup as modesetup

PROGRAM = "MODETEST.COM"
PCSIM = os.environ.get("PCSIM", str(harness.REPO / "build" / "host" / "tools" / "pcsim" / "pcsim"))
SIGNAL = 0x4F0  # 0040:00F0, where MODETEST.COM keeps the number of the picture it has drawn
NEXT_KEY = "Space"
PICTURE_SECONDS = 60  # the longest a picture may take to come
# The runs that wait for each picture (DOSBox-X, DOSBox): the emulated
# speed (each picture is drawn in a fraction of a second) and the longest
# such a run may take.
SMALL = 512  # pictures up to this wide may come doubled
# DOSBox-X with its EMM386 active from the start: DOS programs run in
# virtual 8086 mode, as under a memory manager.
V86_SECTIONS = {"dos": {"ems": "emm386", "emm386 startup active": "true"}}
V86_SESSIONS_AT_ONCE = 4
V86_TRAPPED_RUNS = 10


def v86_command(files, command):
    """`command` after FPUSET.COM has written CR0's low word to CR0.TXT (its
    bit 0, PE, is set in virtual 8086 mode), through START.BAT in `files`."""
    files["FPUSET.COM"] = harness.DOS_DIR / "FPUSET.COM"
    files[PROGRAM] = harness.DOS_DIR / PROGRAM
    files["START.BAT"] = b"@echo off\r\nFPUSET.COM > CR0.TXT\r\n" + command.encode() + b"\r\n"
    return "CALL START.BAT"


def run_v86(command, machine, files, trapped=None, **options):
    """`command` run in virtual 8086 mode on a DOSBox-X machine (see
    v86_command); a session that traps in DOSBox-X's EMM386 ("unreachable"
    in its CPU loop, which polling the keyboard through INT 21h AH=06h for a
    while brings about there) is run again, up to V86_TRAPPED_RUNS times
    (each trap appended to `trapped`).  None when every run trapped."""
    import dosbox
    for _ in range(V86_TRAPPED_RUNS):
        run_files = dict(files)
        try:
            return machines.run(v86_command(run_files, command), machine, files=run_files, sections=V86_SECTIONS,
                                **options)
        except dosbox.DosboxError as e:
            if "unreachable" not in str(e):
                raise
            if trapped is not None:
                trapped.append(command)
    return None


def in_v86(r):
    """Whether CR0.TXT, as v86_command's run left it ("CW 037F CR0 0011"), says PE."""
    words = r.files.get("CR0.TXT", b"").split()
    return len(words) == 4 and words[2] == b"CR0" and int(words[3], 16) & 1 == 1
AWAITING_OPTIONS = {"dosboxx": {"cycles": 200000, "timeout": 900}, "dosbox": {"cycles": 100000, "timeout": 900},
                    "bochs": {"timeout": 3600}}

# Exit codes (modetest/modetest.h).
SHOWN, NO_MODE_FILE, BAD_MODE_FILE, NO_VBE, NOT_OFFERED, REFUSED, OUT_OF_REACH, BAD_COMMAND_LINE, NO_MEMORY = range(9)

# What each machine shows otherwise than the previewer: (mode number,
# halved) -> how, a line for the README.  A mode the BIOS refuses (4F02h)
# is named with halved None: neither view is drawn.
def _both(numbers, how):
    return {(n, halved): how for n in numbers for halved in (False, True)}


def _of_depth(machine, bits, leaving=()):
    return [m[0] for m in modesetup.mode_table(machine) if m[3] == bits and m[0] not in leaving]


# DOSBox-X (as the npm package builds it) lists modes wider than 800 pixels
# and refuses every one of them; it shows 15-bit modes with red and blue
# swapped, and nothing at all of a 512x384 mode.
SWAPPED = "15 bits a pixel shown with red and blue swapped (the block has red in bits 10-14)"
NOTHING = "512x384: no picture comes out of DOSBox-X at all"


def _dosboxx(machine):
    wide = [m[0] for m in modesetup.mode_table(machine) if m[1] > 800]
    return {
        **{(n, None): "wider than 800 pixels: listed, but refused by 4F02h (status 014Fh)" for n in wide},
        **_both(_of_depth(machine, 15, wide), SWAPPED),
        **_both((0x15C, 0x15D), NOTHING),
    }


FINDINGS = {
    "qemu_cirrus": _both((0x7B, 0x27B), "1600x1200x8 comes up as 1280x1024 (the card lists a size it cannot show)"),
    "dosboxx_svga_s3": _dosboxx("dosboxx_svga_s3"),
    "dosboxx_svga_s3virge": _dosboxx("dosboxx_svga_s3virge"),
    "dosboxx_svga_s3_8mb": _dosboxx("dosboxx_svga_s3_8mb"),
}


@dataclass(frozen=True)
class View:
    number: int  # the picture's number as the program announces it (1, 2, ...)
    mode: tuple  # (mode number, width, height, bits per pixel)
    halved: bool


def views(machine):
    """The pictures MODETEST.COM /ALL draws on `machine`, in order: each mode
    of the menu's list in the real view, then the halved one; a mode
    FINDINGS says the BIOS refuses has none."""
    found = FINDINGS.get(machine, {})
    out = []
    for mode in modesetup.mode_table(machine):
        if (mode[0], None) in found and mode != modesetup.MODE_13H:
            continue
        for halved in (False, True):
            out.append(View(len(out) + 1, mode, halved))
    return out


_pictures = {}


def _remove(folder):
    shutil.rmtree(folder, ignore_errors=True)


def previewer_pictures(machine, args="/ALL", mode_file=None):
    """The PNGs pcsim modetest writes for `machine`'s capture (picture-0001.png,
    ...), made once per process."""
    key = (machine, args, mode_file)
    if key not in _pictures:
        work = Path(tempfile.mkdtemp(prefix="modetest-"))
        atexit.register(_remove, work)
        if mode_file is not None:
            (work / "VMODE.CFG").write_bytes(mode_file)
        r = subprocess.run([PCSIM, "modetest", "--card", machines.get(machine).capture, "--args", args,
                            "--dir", str(work), "--frames", str(work / "pictures")], capture_output=True, text=True)
        if r.returncode != 0:
            raise AssertionError(f"the previewer ended with {r.returncode}: {r.stdout}{r.stderr}")
        _pictures[key] = sorted((work / "pictures").glob("picture-*.png"))
    return _pictures[key]


def replicate(v, bits):
    """An n-bit component widened to 8 bits by repeating its bits, as the
    previewer's PNGs hold it (and QEMU and DOSBox show it)."""
    if bits == 0:
        return 0
    v <<= 8 - bits
    have = bits
    while have < 8:
        v |= v >> bits
        have += bits
    return v & 0xFF


def significant_bits(path):
    """The bits of red, green and blue of a direct-colour picture (its sBIT chunk)."""
    import png  # Debian's python3-png; machines.py imports this file without it
    with open(path, "rb") as f:
        for kind, data in png.Reader(file=f).chunks():
            if kind == b"sBIT":
                return tuple(data[:3])
    return (8, 8, 8)


def expected_frame(path, runner, scale=1, scale_y=None):
    """The previewer's picture as `runner`'s emulator shows it (a harness.Frame):
    palette indices through the DAC widened by the runner's `widen`; direct
    colour as the PNG holds it; each pixel `scale` wide and `scale_y` (default:
    `scale`) high."""
    import png
    scale_y = scale if scale_y is None else scale_y
    with open(path, "rb") as f:
        width, height, rows, info = png.Reader(file=f).read()
        data = b"".join(bytes(row) for row in rows)
    if "palette" in info:
        widen = runner.widen
        dac = [tuple((c * 63 + 127) // 255 for c in rgb[:3]) for rgb in info["palette"]]
        rgb = bytearray(3 * len(data))
        for c in range(3):
            rgb[c::3] = data.translate(bytes(widen(entry[c]) for entry in dac))
        data = bytes(rgb)
    if scale > 1 or scale_y > 1:
        out = bytearray()
        for y in range(height):
            line = data[3 * width * y:3 * width * (y + 1)]
            wide = b"".join(line[i:i + 3] * scale for i in range(0, len(line), 3)) if scale > 1 else line
            out += wide * scale_y
        data, width, height = bytes(out), width * scale, height * scale_y
    return harness.Frame(width, height, data)


def awaited(path, runner):
    """The previewer's picture at `path` as a harness.Picture that `runner`
    waits for: as its emulator shows it, at its own size or, a small one,
    each pixel doubled (DOSBox-X: 320x200 as 640x400) or twice as wide
    (DOSBox's screenshots: 320x400 as 640x400)."""
    frames = [expected_frame(path, runner)]
    if frames[0].width <= SMALL:
        frames += [expected_frame(path, runner, 2), expected_frame(path, runner, 2, 1)]
    # DOSBox and DOSBox-X widen each component by repeating its bits, as
    # the previewer's PNGs do: every bit is compared there.
    return harness.Picture(tuple(frames), (8, 8, 8) if runner.REPEATS_BITS else significant_bits(path))


def missed_difference(r, index, path, runner):
    """How the picture `index` of a run that waited for pictures (its Result
    `r`) came out: None when shown, else how the screen differed."""
    if index not in r.missed:
        return None
    if r.missed[index] is None:
        return "no picture was shown"
    return difference(r.missed[index], path, runner) or "shown only after the runner had given up on it"


def red_blue_swapped(rgb):
    out = bytearray(rgb)
    out[0::3], out[2::3] = rgb[2::3], rgb[0::3]
    return bytes(out)


def component_bits(rgb, bits):
    """Only the top `bits` of each component (red, green, blue) of `rgb`: an
    emulator widens an n-bit component to 8 bits its own way (QEMU's own VGA
    code shifts it up, pixman repeats its bits), the component is the top n."""
    out = bytearray(rgb)
    for c in range(3):
        out[c::3] = rgb[c::3].translate(bytes(v & (0xFF << (8 - bits[c])) & 0xFF for v in range(256)))
    return bytes(out)


def scale_of(shown, path):
    """How many times wider and higher the emulator shows the picture at
    `path` (mode 13h comes out doubled; DOSBox's screenshots show 320x400 as
    640x400): (1, 1) when the sizes fit no such way."""
    import png
    with open(path, "rb") as f:
        width, height = png.Reader(file=f).read()[:2]
    if shown.width % width or shown.height % height:
        return 1, 1
    return shown.width // width, shown.height // height


def difference(shown, path, runner):
    """None when the emulator's picture equals the previewer's, else how it
    differs (each component in its own bits when the emulator widens them
    its own way)."""
    expected = expected_frame(path, runner, *scale_of(shown, path))
    if (shown.width, shown.height) == (expected.width, expected.height):
        bits = (8, 8, 8) if runner.REPEATS_BITS else significant_bits(path)
        if bits != (8, 8, 8):
            shown = harness.Frame(shown.width, shown.height, component_bits(shown.rgb, bits))
            expected = harness.Frame(expected.width, expected.height, component_bits(expected.rgb, bits))
        if shown.rgb == expected.rgb:
            return None
    return harness.frame_difference(shown, expected)


# QEMU's ati-vga takes the frame buffer's bytes at about 1 MB/s, a second or
# more a large picture: its 270 pictures take about 14 minutes, and even its
# sample longer than a test of make test may; both run only in make test-modes.
SLOW = ("qemu_ati",)
# The machines whose every picture the runs here compare (make test-modes).
PROVEN = tuple(m for m in machines.names(("qemu", "dosbox", "dosboxx", "bochs"))
               if machines.get(m).video_bios and len(modesetup.mode_table(m)) > 1)


def shown_correctly(machine):
    """The README's column: how many offered modes come up as the previewer
    shows them, and how each other one fails."""
    if machine not in PROVEN:
        return "not run"
    offered = len(modesetup.mode_table(machine)) - 1  # mode 13h not counted, as in "modes offered"
    found = FINDINGS.get(machine, {})
    failing = {number for number, _ in found}
    if not failing:
        return f"all {offered}"
    by_how = {}
    for (number, _), how in sorted(found.items(), key=lambda item: item[0][0]):
        if number not in by_how.setdefault(how, []):
            by_how[how].append(number)
    hows = "; ".join(f"not {', '.join(f'{n:X}h' for n in numbers)}: {how}" for how, numbers in by_how.items())
    return f"{offered - len(failing)}; {hows}"


def summary(offered, shown, not_shown):
    return b"%d modes offered, %d views shown, %d not shown" % (offered, shown, not_shown)


def sample(machine):
    """The pictures CI compares on `machine`: mode 13h, and the first mode of
    each depth, in both views, and the largest mode's real view."""
    chosen, depths = set(), set()
    all_views = views(machine)
    for v in all_views:
        if v.mode == modesetup.MODE_13H or v.mode[3] not in depths:
            chosen.add(v.number)
            if v.halved:
                depths.add(v.mode[3])
    largest = max(all_views, key=lambda v: v.mode[1] * v.mode[2] * v.mode[3])
    chosen.add(largest.number)
    return chosen


class ModeTest(unittest.TestCase):
    def run_qemu(self, machine, compared):
        """MODETEST.COM /ALL on a QEMU machine, the pictures numbered in
        `compared` (None: all) dumped and compared; the findings and the
        summary line as FINDINGS has them."""
        import qemu
        expected_views = views(machine)
        pictures = previewer_pictures(machine)
        results = {}

        def watch(vm):
            for view in expected_views:
                waited = time.monotonic()
                while True:
                    now = vm.memory(SIGNAL, 2)
                    if now[0] | now[1] << 8 == view.number:
                        break
                    if time.monotonic() - waited > PICTURE_SECONDS:
                        raise AssertionError(f"picture {view.number} (mode {view.mode[0]:X}h"
                                             f"{' halved' if view.halved else ''}) never came; the screen: "
                                             f"{vm.text_screen().text()!r}")
                    vm.pause(0.02)
                if compared is None or view.number in compared:
                    results[view] = difference(vm.screendump(), pictures[self.picture_index(machine, view)], qemu)
                vm.send(NEXT_KEY)

        started = time.monotonic()
        r = machines.run(f"{PROGRAM} /ALL", machine, keys=[watch], stdout=True, timeout=900)
        self.report(machine, results, time.monotonic() - started)
        self.check_findings(machine, results, r)

    def run_awaiting(self, machine, **options):
        """MODETEST.COM /ALL on a machine whose runner waits for each picture
        in turn as the emulator shows it (DOSBox-X: its frames; DOSBox: its
        screenshots; Bochs: its window) and types a key once it has come, or
        once the screen has settled on another picture; the findings and the
        summary line as FINDINGS has them."""
        runner = machines.runner(machine)
        expected_views = views(machine)
        pictures = [previewer_pictures(machine)[self.picture_index(machine, view)] for view in expected_views]
        started = time.monotonic()
        r = machines.run(f"{PROGRAM} /ALL", machine, pictures=[awaited(path, runner) for path in pictures],
                         picture_keys=[NEXT_KEY], stdout=True, **options)
        results = {view: missed_difference(r, i, pictures[i], runner) for i, view in enumerate(expected_views)}
        self.report(machine, results, time.monotonic() - started)
        if any(d is not None for d in results.values()):
            print("  the program's lines:\n" + r.stdout.decode("latin-1"), file=sys.stderr)
        self.check_findings(machine, results, r)

    def run_v86_each(self, machine, **options):
        """Every view /ALL shows on a DOSBox-X machine, each in a session of
        its own (VMODE.CFG naming the mode and view) in virtual 8086 mode
        (checked in each session): drawn through the VBE window, the screen
        compared with the previewer's picture of that view as DOSBox-X shows
        it through the frame buffer (FINDINGS: 15-bit modes with red and blue
        swapped; 512x384, which DOSBox-X never shows, left out).

        DOSBox-X's EMM386 traps (its CPU loop reaches "unreachable" under the
        INT 21h call) when a program polls the keyboard through INT 21h AH=06h
        for a while in virtual 8086 mode: MODETEST.COM waiting seconds for its
        key, or a second picture in one session.  Each view gets its own
        session and its key as soon as it is shown, and a session that traps
        so is run again (up to V86_TRAPPED_RUNS times)."""
        import concurrent.futures
        runner = machines.runner(machine)
        found = FINDINGS.get(machine, {})

        def one(view):
            mode_file = record(*view.mode, int(view.halved))
            path = previewer_pictures(machine, "", mode_file)[0]
            picture = awaited(path, runner)
            if found.get((view.mode[0], view.halved)) == SWAPPED:
                picture = harness.Picture(tuple(harness.Frame(f.width, f.height, red_blue_swapped(f.rgb))
                                                for f in picture.frames), picture.bits)
            r = run_v86(PROGRAM, machine, {"VMODE.CFG": mode_file}, trapped, pictures=[picture],
                        picture_keys=[NEXT_KEY], **options)
            if r is None:
                return f"DOSBox-X trapped in each of {V86_TRAPPED_RUNS} runs"
            self.assertTrue(in_v86(r), r.files.get("CR0.TXT"))
            self.assertEqual(r.exit_code, SHOWN, r.screen.text())
            if 0 not in r.missed:
                return None
            last = r.missed[0]
            return "no picture was shown" if last is None else harness.frame_difference(last, picture.frames[0])

        started = time.monotonic()
        trapped = []
        chosen = [v for v in views(machine) if v.mode != modesetup.MODE_13H and found.get((v.mode[0], v.halved)) != NOTHING]
        with concurrent.futures.ThreadPoolExecutor(V86_SESSIONS_AT_ONCE) as pool:
            results = dict(zip(chosen, pool.map(one, chosen)))
        self.report(machine, results, time.monotonic() - started, " in virtual 8086 mode, a session a view")
        print(f"  {len(trapped)} sessions trapped in DOSBox-X's EMM386 and ran again", file=sys.stderr)
        self.assertEqual({v: d for v, d in results.items() if d is not None}, {})

    @staticmethod
    def report(machine, results, seconds, how=""):
        """The run's figures on standard error, for the closing notes."""
        equal = sum(d is None for d in results.values())
        print(f"{machine}{how}: {len(modesetup.mode_table(machine)) - 1} modes offered, {len(results)} pictures "
              f"compared, {equal} equal, {seconds:.1f} s", file=sys.stderr)
        for view, d in results.items():
            if d is not None:
                print(f"  {view.mode[0]:X}h {view.mode[1]}x{view.mode[2]}x{view.mode[3]}"
                      f"{' halved' if view.halved else ''}: {d}", file=sys.stderr)

    @staticmethod
    def picture_index(machine, view):
        """Where the previewer's picture of `view` lies in its list (the
        previewer's BIOS refuses nothing)."""
        n = 0
        for mode in modesetup.mode_table(machine):
            for halved in (False, True):
                if mode == view.mode and halved == view.halved:
                    return n
                n += 1
        raise ValueError(view)

    def check_findings(self, machine, results, r):
        found = FINDINGS.get(machine, {})
        differing = {(v.mode[0], v.halved): d for v, d in results.items() if d is not None}
        expected = {k: v for k, v in found.items() if k[1] is not None and any(
            (w.mode[0], w.halved) == k for w in results)}
        self.assertEqual(set(differing), set(expected), f"pictures that differ: {differing}")
        refused = [k for k in found if k[1] is None]
        offered = len(modesetup.mode_table(machine))
        shown = len(views(machine))
        self.assertEqual(r.exit_code, REFUSED if refused else SHOWN)
        self.assertEqual(r.stdout.split(b"\r\n")[-2], summary(offered, shown, 2 * offered - shown))
        self.assertEqual(r.screen.mode, 0x03)


def record(number, width, height, bpp, emulated):
    return struct.pack("<4iB", number, width, height, bpp, emulated)


@dataclass
class Ending:
    machine: str
    mode_file: bytes  # None: no VMODE.CFG
    code: int
    line: bytes
    picture: bool = False  # shown: the screen compared with the previewer's picture
    heap_paragraphs: int = None  # the runner's: -N gives the program a block of N paragraphs
    v86: bool = False  # DOSBox-X: DOS in virtual 8086 mode (the program draws through the VBE window)


def endings():
    """MODETEST.COM on a bad or missing VMODE.CFG and on a good one, on the
    150-mode BIOS in QEMU and on DOSBox's S3; a good one on DOSBox-X's S3,
    also in virtual 8086 mode."""
    out = {}
    for machine in ("qemu_std", "svga_s3"):
        table = modesetup.mode_table(machine)
        offered = table[3]
        lacking = (0x1FF, offered[1], offered[2], offered[3])
        number = b"%Xh %dx%dx%d: " % offered
        out.update({
            f"{machine}_missing": Ending(machine, None, NO_MODE_FILE, b"No VMODE.CFG: run MODESETU.COM first"),
            f"{machine}_16_bytes": Ending(machine, record(*offered, 0)[:16], BAD_MODE_FILE,
                                          b"VMODE.CFG is shorter than 17 bytes: run MODESETU.COM again"),
            f"{machine}_mode_0": Ending(machine, record(0, *offered[1:], 0), NOT_OFFERED,
                                        b"Mode 0h %dx%dx%d: not offered by this card: run MODESETU.COM again"
                                        % offered[1:]),
            f"{machine}_not_offered": Ending(machine, record(*lacking, 0), NOT_OFFERED,
                                             b"Mode 1FFh %dx%dx%d: not offered by this card: run MODESETU.COM again"
                                             % lacking[1:]),
            f"{machine}_shown_halved": Ending(machine, record(*table[-1], 1), SHOWN,
                                              b"Mode " + (b"%Xh %dx%dx%d: " % table[-1]) + b"shown halved, %dx%d"
                                              % (table[-1][1] // 2, table[-1][2] // 2), picture=True),
        })
        del number
    # DOS gives it less than its 64 KiB: one line before anything else.
    out["svga_s3_short_block"] = Ending("svga_s3", record(0x13, 320, 200, 8, 0), NO_MEMORY, b"Not enough memory.",
                                        heap_paragraphs=-1024)
    # DOSBox-X: a 16-bit mode whose lines cross the 64 KiB window's edges
    # (1,600 bytes a line), through the frame buffer, then in virtual 8086
    # mode through the window.
    machine = "dosboxx_svga_s3"
    mode = next(m for m in modesetup.mode_table(machine) if m[1:] == (800, 600, 16))
    line = b"Mode %Xh %dx%dx%d: shown" % mode
    out[f"{machine}_shown"] = Ending(machine, record(*mode, 0), SHOWN, line, picture=True)
    out[f"{machine}_shown_v86"] = Ending(machine, record(*mode, 0), SHOWN, line, picture=True, v86=True)
    return out


class Endings(unittest.TestCase):
    def run_ending(self, case):
        files = {} if case.mode_file is None else {"VMODE.CFG": case.mode_file}
        runner = machines.runner(case.machine)
        seen = []
        keys = []
        options = {}
        if case.picture and machines.get(case.machine).emulator == "qemu":
            pictures = previewer_pictures(case.machine, "", case.mode_file)

            def watch(vm):
                while vm.memory(SIGNAL, 2) != b"\x01\x00":
                    vm.pause(0.02)
                seen.append(difference(vm.screendump(), pictures[0], runner))
                vm.send(NEXT_KEY)
            keys = [watch]
        elif case.picture:
            # DOSBox and DOSBox-X: their runners wait for the picture.
            path = previewer_pictures(case.machine, "", case.mode_file)[0]
            options = {"pictures": [awaited(path, runner)], "picture_keys": [NEXT_KEY]}
        if case.heap_paragraphs is not None:
            options["heap_paragraphs"] = case.heap_paragraphs
        if case.v86:
            r = run_v86(PROGRAM, case.machine, files, keys=keys, **options)
            self.assertIsNotNone(r, f"DOSBox-X trapped in each of {V86_TRAPPED_RUNS} runs")
        else:
            r = machines.run(PROGRAM, case.machine, files=files, keys=keys, **options)
        if case.picture and not seen:
            seen.append(missed_difference(r, 0, path, runner))
        if case.v86:
            self.assertTrue(in_v86(r), r.files.get("CR0.TXT"))
        self.assertEqual(r.exit_code, case.code)
        self.assertEqual(r.screen.mode, 0x03)
        # The line under what the screen held; after a picture, alone on it.
        text = r.screen.text().encode("latin-1").split(b"\n")
        self.assertEqual(text[-1], case.line)
        self.assertEqual(r.screen.cursor, (len(text), 0))
        if case.picture:
            self.assertEqual(text, [case.line])
        self.assertEqual(seen, [None] if case.picture else [])
        self.assertEqual(r.files.get("VMODE.CFG"), case.mode_file)


for _name, _case in endings().items():
    setattr(Endings, f"test_{_name}", lambda self, c=_case: self.run_ending(c))


# Every machine with a VBE BIOS: a sample of the pictures (CI), or all of
# them (label modes: make test-modes); on the 16-mode BIOS all in CI too.
CI_ALL = ("qemu_lgpl_cirrus",)
MACHINE_OF, LABEL_OF = {}, {}
for _machine in machines.names("qemu"):
    if not machines.get(_machine).video_bios:
        continue
    for _which in ("sample", "all"):
        _name = f"test_{_machine}_{_which}"
        setattr(ModeTest, _name, lambda self, m=_machine, w=_which: self.run_qemu(m, sample(m) if w == "sample" else None))
        MACHINE_OF[_name] = _machine
        if (_which == "all" and _machine not in CI_ALL) or _machine in SLOW:
            LABEL_OF[_name] = "modes"
        elif _which == "sample" and _machine in CI_ALL:
            LABEL_OF[_name] = "modes"  # the whole run is in CI already
# DOSBox-X, DOSBox and Bochs: the runner waits for every picture in turn
# (nothing outside the emulator reads its memory), so a run is always whole.
for _machine in machines.names(("dosboxx", "dosbox", "bochs")):
    if len(modesetup.mode_table(_machine)) > 1:
        _name = f"test_{_machine}_all"
        setattr(ModeTest, _name, lambda self, m=_machine: self.run_awaiting(m, **AWAITING_OPTIONS[machines.get(m).emulator]))
        MACHINE_OF[_name] = _machine
        LABEL_OF[_name] = "modes"
# Under a memory manager: every picture drawn through the VBE window.
ModeTest.test_dosboxx_svga_s3_v86_all = lambda self: self.run_v86_each("dosboxx_svga_s3", cycles=200000)
MACHINE_OF["test_dosboxx_svga_s3_v86_all"] = "dosboxx_svga_s3"
LABEL_OF["test_dosboxx_svga_s3_v86_all"] = "modes"


def main():
    if sys.argv[1:] == ["--list"]:
        for cls, machine_of in ((ModeTest, MACHINE_OF), (Endings, {f"test_{n}": c.machine for n, c in endings().items()})):
            for method in sorted(n for n in dir(cls) if n.startswith("test_")):
                label = LABEL_OF.get(method) or machines.get(machine_of[method]).emulator
                print(f"{label} modetest.{method[len('test_'):]} {cls.__name__}.{method}")
        return 0
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
