#!/usr/bin/env python3
"""The web page (make web: BUILD/web/, scripts/web.py) in Debian's Chromium,
headless, driven by tests/web/browser.mjs (playwright-core).  The page is
served from its folder alone on 127.0.0.1; every case also checks that it
asked for nothing else, that every request was answered and that nothing
reached the console as an error.

- load: every capture in the gallery with its first frame shown, the facts
  of the README's table and the previewer's list; a 1024-pixel window holds
  the page; Tab reaches the controls and the pictures, the arrow keys step.
- try: MODESETU.COM in DOSBox-X in the page: the screen equals the
  previewer's menu for the machine (6-bit DAC values widened as DOSBox-X
  shows them); keys typed into the page give the VMODE.CFG the DOSBox-X
  runner gives for the same keys, shown field by field and downloaded.
- drop: a capture dropped on the page lists the modes the previewer lists
  for it; broken files are refused with the reason.

    python3 tests/web/test_web.py [Web.test_load ...]
    python3 tests/web/test_web.py --list
"""

import contextlib
import json
import os
import re
import shutil
import struct
import sys
import tempfile
import threading
import unittest
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parents[0] / "dosbox"), str(HERE.parents[1] / "scripts")]
import dosboxx  # noqa: E402
import harness  # noqa: E402
import machines  # noqa: E402
import test_modesetup as modesetup  # noqa: E402
import vbecap  # noqa: E402
import web  # noqa: E402

WEB_DIR = Path(os.environ.get("VMODE_WEB_DIR", harness.DOS_DIR.parent / "web"))
DRIVER = HERE / "browser.mjs"
PCSIM = os.environ.get("PCSIM", str(harness.REPO / "build/host/tools/pcsim/pcsim"))
# The test's key names as playwright names them.
BROWSER_KEYS = {"Up": "ArrowUp", "Down": "ArrowDown", "Left": "ArrowLeft", "Right": "ArrowRight", "Enter": "Enter",
                "Esc": "Escape"}
MENU_TEXT = re.compile(r"^([0-9A-F]+)h (\d+)×(\d+)×(\d+)$")


class WebError(Exception):
    pass


def chromium():
    """Chromium: VMODE_CHROMIUM, else the one on PATH."""
    found = os.environ.get("VMODE_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not found:
        raise WebError("chromium is missing: scripts/deps.sh installs Debian's package (or set VMODE_CHROMIUM)")
    return found


@contextlib.contextmanager
def served():
    """The page's folder on 127.0.0.1, as make web-serve serves it: its URL."""
    if not (WEB_DIR / "index.html").is_file():
        raise WebError(f"{WEB_DIR}/index.html is missing: build the page first (make web)")
    httpd = web.server(WEB_DIR)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{httpd.server_address[1]}/index.html"
    finally:
        httpd.shutdown()
        httpd.server_close()


def browse(scenario, timeout=120, **job):
    """Runs one scenario of browser.mjs on the served page; its result."""
    if not (HERE.parent / "dosboxx" / "node_modules" / "playwright-core").is_dir():
        raise WebError("tests/dosboxx/node_modules/playwright-core is missing: scripts/deps.sh installs it")
    with served() as url, harness.scratch_folder("web", False) as scratch:
        job = {"chromium": chromium(), "url": url, "scenario": scenario, **job}
        (scratch / "job.json").write_text(json.dumps(job))
        status, _ = harness.run_process(["node", str(DRIVER), str(scratch / "job.json"), str(scratch / "result.json")],
                                       scratch / "node.log", timeout, "Chromium", f"the page's {scenario}", WebError)
        log = (scratch / "node.log").read_text(errors="replace")
        if status != 0 or not (scratch / "result.json").exists():
            raise WebError(f"browser.mjs ended with status {status}:\n{log[-3000:]}")
        result = json.loads((scratch / "result.json").read_text())
        result["log"] = log
        if job.get("lastFrame") and Path(job["lastFrame"]).exists():
            header, _, rgb = Path(job["lastFrame"]).read_bytes().partition(b"\n")
            result["last"] = harness.Frame(*map(int, header.split()), rgb)
        return result


def previewer_menu(card):
    """The menu's list as the previewer builds it for `card` (a capture's
    name or path): (number, width, height, bits) tuples."""
    return web.previewer_run(PCSIM, modesetup.VCFG, card, (), modes=True)[1]


def report_text(card):
    """What the page says VBEDETEC.COM reports for the capture at `card` (None: no controller block)."""
    report = vbecap.load(card).report_values()
    if report is None:
        return None
    signature, version, memory_mb, oem = report
    return f"signature '{signature.decode('latin-1')}', version value {version}, {memory_mb} MB, OEM revision {oem}"


def menu_entry(text):
    m = MENU_TEXT.match(text)
    if not m:
        raise AssertionError(f"{text!r} is no menu entry")
    return int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4))


@dataclass
class TryCase:
    machine: str
    keys: tuple  # typed once the menu is shown; the last one Enter or Esc
    card: str = None  # a capture chosen under Your card and replayed on the machine


# Three key scripts on two machines (the ViRGE's list differs from the
# Trio64's from the ninth entry on, its 24-bit modes), and Esc.
SCRIPTS = {
    "enter": ("Enter",),
    "third_emulated": ("Down", "Down", "Right", "Enter"),
    # Past the 13 rows the menu shows at once: the list has scrolled, to the
    # fifteenth entry, 115h, 800x600 at 32 bits on the Trio64 and at 24 on the
    # ViRGE, so that the two machines' records differ.  15 keys: all the
    # DOSBox-X runner's BIOS keyboard buffer holds.
    "scrolled": ("Down",) * 14 + ("Enter",),
}
TRY_CASES = {f"{m[len('dosboxx_'):]}_{s}": TryCase(m, keys)
             for m in ("dosboxx_svga_s3", "dosboxx_svga_s3virge") for s, keys in SCRIPTS.items()}
TRY_CASES["svga_s3_8mb_esc"] = TryCase("dosboxx_svga_s3_8mb", ("Down", "Right", "Esc"))
# A card from Your card: QEMU's VBE 3.0 BIOS with its 150 modes, replayed on DOSBox-X's VGA.
TRY_CASES["svga_s3_card_qemu_std"] = TryCase("dosboxx_svga_s3", ("Down",) * 14 + ("Enter",), card="qemu_std")


class Web(unittest.TestCase):
    def check_page_behaved(self, r):
        """No console error, no uncaught exception, nothing asked outside the
        page's folder, every request answered."""
        self.assertEqual([c for c in r["console"] if c["type"] == "error"], [], r["log"])
        self.assertEqual(r["errors"], [])
        self.assertEqual(r["refused"], [])
        self.assertEqual(r["failed"], [])
        self.assertTrue(r["requests"])

    def test_load(self):
        r = browse("load")
        self.check_page_behaved(r)
        names = sorted(p.stem for p in vbecap.CAPTURES.glob("*.vbecap"))
        shown = r["machines"]
        self.assertEqual(sorted(m["name"] for m in shown), names)
        self.assertEqual([row[0] for row in r["overview"]], [m["name"] for m in shown])
        for m in shown:
            with self.subTest(machine=m["name"]):
                self.assertTrue(m["shown"], m["src"])
                # The first frame is the previewer's menu as it opens on that card.
                png, menu = web.previewer_run(PCSIM, modesetup.VCFG, m["name"], (), modes=True)
                self.assertEqual((WEB_DIR / m["src"]).read_bytes(), png)
                self.assertEqual([menu_entry(t) for t in m["modes"]], menu)
                self.assertEqual(len(m["frames"]), len(web.STEP_KEYS) + 1)
                for src in m["frames"]:
                    self.assertTrue((WEB_DIR / src).is_file(), src)
                facts = machines.facts(m["name"])
                self.assertEqual([m["facts"][k] for k in ("emulator", "DOS", "video BIOS", "VBE", "memory",
                                                          "modes offered")],
                                 [facts[k] for k in ("emulator", "dos", "bios", "vbe", "memory", "offered")])
                report = report_text(vbecap.CAPTURES / f"{m['name']}.vbecap")
                if report is not None:
                    self.assertEqual(m["facts"]["VBEDETEC.COM reports"], report)
                self.assertEqual(r["overview"][[x["name"] for x in shown].index(m["name"])][1:],
                                 [facts[k] for k in ("emulator", "dos", "bios", "vbe", "memory", "offered")])
        self.assertLessEqual(r["width"], 1024)
        # Tab from the top reaches the machine, the program, Start, the screen and the first picture.
        tabs = r["tabs"]
        for stop in ("#machine", "#program", "#start", "#screen"):
            self.assertIn(stop, tabs)
        self.assertEqual(tabs[-1], f"figure.frames@{shown[0]['name']}")
        frames = shown[0]["frames"]
        self.assertEqual(r["steps"], [[frames[1], "2"], [frames[2], "3"], [frames[1], "2"],
                                      [frames[-1], str(len(frames))], [frames[0], "1"]])

    def run_try(self, case):
        with tempfile.TemporaryDirectory() as tmp:
            card = None if case.card is None else str(vbecap.CAPTURES / f"{case.card}.vbecap")
            expected = modesetup.previewer_frame(case.machine, (), card=card)
            (Path(tmp) / "expected.rgb").write_bytes(expected.rgb)
            r = browse("try", machine=case.machine, program=modesetup.PROGRAM, card=card,
                       expected=str(Path(tmp) / "expected.rgb"),
                       width=expected.width, height=expected.height, keys=[BROWSER_KEYS[k] for k in case.keys],
                       timeoutMs=40_000, lastFrame=str(Path(tmp) / "last.rgb"))
        self.check_page_behaved(r)
        self.assertTrue(r["shown"], "the page never showed the previewer's menu: "
                        + harness.frame_difference(r.get("last"), expected))
        self.assertEqual(r["focusAtMenu"], "#screen")
        self.assertEqual(r["state"], "ended", r["status"])

        choice = modesetup.menu_result(modesetup.mode_table(case.card or case.machine), case.keys)
        if case.card is not None:  # the runner has no replayed card: the oracle alone
            self.assertEqual(bytes.fromhex(r["vmodeCfg"]["bytes"]), modesetup.record(*choice))
            self.assertEqual(bytes.fromhex(r["download"]), modesetup.record(*choice))
            return
        runner = dosboxx.run(modesetup.PROGRAM, machine=case.machine, files={"VCFG.DAT": modesetup.VCFG},
                             keys=case.keys)
        if choice is None:
            self.assertNotIn("VMODE.CFG", runner.files)
            self.assertIsNone(r["vmodeCfg"])
            return
        cfg = runner.files["VMODE.CFG"]
        self.assertEqual(cfg, modesetup.record(*choice))
        self.assertEqual(bytes.fromhex(r["vmodeCfg"]["bytes"]), cfg)
        self.assertEqual(bytes.fromhex(r["download"]), cfg)
        mode, width, height, bits, emulated = struct.unpack("<4iB", cfg)
        self.assertEqual(r["vmodeCfg"]["fields"], {"modeNumber": str(mode), "width": str(width), "height": str(height),
                                                   "bitsPerPixel": str(bits), "emulated": str(emulated)})

    def test_drop(self):
        with tempfile.TemporaryDirectory() as tmp:
            broken = {
                "short.bin": (vbecap.CAPTURES / "svga_s3.vbecap").read_bytes()[:5000],
                "longer.bin": (vbecap.CAPTURES / "vgaonly.vbecap").read_bytes() + b"\0",
                "flag.bin": vbecap.MAGIC + b"\x4f\x00\x02" + bytes(3 * 1025),
                "VCFG.DAT": modesetup.VCFG.read_bytes(),
            }
            for name, data in broken.items():
                (Path(tmp) / name).write_bytes(data)
            cards = sorted(vbecap.CAPTURES.glob("*.vbecap"))
            # The last file goes through the file chooser instead of a drop.
            files = [Path(tmp) / n for n in broken] + cards
            r = browse("drop", drops=[str(f) for f in files])
        self.check_page_behaved(r)
        shown = {Path(f).name: c for f, c in zip(files, r["captures"])}
        self.assertEqual(len(r["captures"]), len(files))
        reasons = {"short.bin": "the file ends at byte 5000, inside", "longer.bin": "1 bytes follow the last mode",
                   "flag.bin": "flag 2 at byte 10 of the controller's answer", "VCFG.DAT": "not a card capture"}
        for name, reason in reasons.items():
            with self.subTest(file=name):
                self.assertIn(reason, shown[name]["error"] or "")
                self.assertEqual(shown[name]["modes"], [])
        for card in cards:
            with self.subTest(card=card.stem):
                c = shown[card.name]
                self.assertIsNone(c["error"])
                self.assertEqual([menu_entry(t) for t in c["modes"]], previewer_menu(card))
                self.assertEqual(c["facts"]["modes offered"], str(len(c["modes"]) - 1))
                if report_text(card) is not None:
                    self.assertEqual(c["facts"]["VBEDETEC.COM reports"], report_text(card))


for _name, _case in TRY_CASES.items():
    setattr(Web, f"test_try_{_name}", lambda self, c=_case: self.run_try(c))


def main():
    if sys.argv[1:] == ["--list"]:
        for method in sorted(n for n in dir(Web) if n.startswith("test_")):
            print(f"web page.{method[len('test_'):]} Web.{method}")
        return 0
    unittest.main(verbosity=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
