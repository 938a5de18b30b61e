#!/usr/bin/env python3
"""The web page: static files in one folder, made from the page's sources
(web/), the release, DOSBox-X's browser build from the npm package
`emulators` and the previewer's frames of every captured card.

    python3 scripts/web.py build OUT_DIR --dist DIST_DIR --pcsim PCSIM [--jobs N]
    python3 scripts/web.py serve OUT_DIR [--port N]

build   OUT_DIR (emptied first) receives index.html and the page's scripts,
        emulators/ (the emulator's files), release/ (the files of the
        release ZIP that make dist leaves in DIST_DIR, in its order, with the
        ZIP itself), tools/ (VBEPLAY.COM from the DOS build, VMODE_DOS_DIR), captures/ (every
        card capture of tests/fixtures/captures/) and frames/NAME/ (the
        previewer's menu frames of each capture for STEP_KEYS, first the
        menu as it opens).
serve   serves OUT_DIR on 127.0.0.1 (static files only) until interrupted.

The page fetches nothing from anywhere but its own folder.  The gallery
(frames, facts, mode lists) is plain HTML written here, so it reads without
scripts; "Try it" and the capture viewer need them.
"""

import argparse
import concurrent.futures
import functools
import hashlib
import html
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "dosbox"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(REPO / "scripts"))
import dist  # noqa: E402
import dosbox  # noqa: E402
import dosboxx  # noqa: E402
import harness  # noqa: E402
import machines  # noqa: E402
import test_modesetup  # noqa: E402
import vbecap  # noqa: E402

SOURCES = REPO / "web"
PAGE_FILES = ("style.css", "try.js", "gallery.js", "vbecap.js")
# The npm package's folder, installed by scripts/deps.sh from the one lock
# file that pins it (tests/dosboxx/package-lock.json).
EMULATORS = REPO / "tests" / "dosboxx" / "node_modules" / "emulators"
EMULATOR_FILES = ("emulators.js", "wdosbox-x.js", "wdosbox-x.wasm")
# From the DOS build (not shipped): a capture's card replayed as the VBE BIOS,
# so that a dropped card's menu is the real program's in the emulator.
REPLAYER = "VBEPLAY.COM"
# The keys of the gallery's frames: down to the third entry, the emulated
# view, down past the 13 rows the menu shows at once, back to the real view
# and one up.  Each frame is the menu after one more key.
STEP_KEYS = ("Down", "Down", "Right") + ("Down",) * 11 + ("Left", "Up")
# The line the page's run prints when the program has ended: the page then
# reads drive C: back.
END_LINE = "--- the program has ended; the page reads drive C: ---"
MENU_ENTRY = re.compile(r"^  ([0-9A-F]+)h (\d+)x(\d+)x(\d+)$")


class BuildError(Exception):
    pass


def release_files(zip_path):
    """The release's files in the ZIP's order: (name, bytes)."""
    try:
        with zipfile.ZipFile(zip_path) as z:
            return [(info.filename, z.read(info)) for info in z.infolist() if not info.is_dir()]
    except (OSError, zipfile.BadZipFile) as e:
        raise BuildError(f"{zip_path}: {e} (make dist writes the release)") from None


def descriptions(readme):
    """What README.TXT's list of files says of each: name -> text."""
    found = {}
    for line in readme.decode("ascii", "replace").splitlines():
        m = re.match(r"^  ([A-Z0-9_]+\.[A-Z0-9]+) {2,}(\S.*)$", line)
        if m:
            found.setdefault(m.group(1), m.group(2).strip())
    return found


def capture_names():
    """Every capture, the machines of machines.py in their order first."""
    present = sorted(p.stem for p in vbecap.CAPTURES.glob("*.vbecap"))
    known = [n for n in machines.names() if n in present]
    return known + [n for n in present if n not in known]


def previewer_run(pcsim, vcfg, card, keys, modes=False):
    """The last frame the previewer shows on `card` after `keys` (PNG bytes)
    and, with modes, the menu's list as (number, width, height, bits)."""
    with tempfile.TemporaryDirectory(prefix="vmode-web-") as tmp:
        work = Path(tmp)
        shutil.copyfile(vcfg, work / "VCFG.DAT")
        argv = [str(pcsim), "modesetup", "--card", str(card), "--keys", test_modesetup.pcsim_keys(keys),
                "--dir", str(work), "--frames", str(work / "frames")] + (["--modes"] if modes else [])
        r = subprocess.run(argv, capture_output=True, text=True)
        frames = sorted((work / "frames").glob("frame-*.png"))
        if r.returncode != 3 or not frames:  # 3: the key script ran out with the menu shown
            raise BuildError(f"the previewer did not stop at the menu on {card} after {keys}:\n{r.stdout}{r.stderr}")
        menu = None
        if modes:
            menu = [tuple(int(v, 16 if i == 0 else 10) for i, v in enumerate(m.groups()))
                    for m in map(MENU_ENTRY.match, r.stdout.splitlines()) if m]
        return frames[-1].read_bytes(), menu


def capture_facts(name):
    """The README table's facts of a machine, or what the capture alone tells."""
    capture = vbecap.load(vbecap.CAPTURES / f"{name}.vbecap")
    report = capture.report_values()
    if name in machines.MACHINES and machines.get(name).captured:
        f = machines.facts(name)
    else:
        vbe, memory = capture.vbe_and_memory()
        f = {"emulator": "-", "dos": "-", "bios": "a capture without a machine in tests/dosbox/machines.py",
             "vbe": vbe, "memory": memory}
    if report is None:
        f["detector"] = "no controller block: VBEDETEC.COM shows what memory held"
    else:
        signature, version, memory_mb, oem = report
        f["detector"] = (f"signature '{signature.decode('latin-1')}', version value {version}, "
                         f"{memory_mb} MB, OEM revision {oem}")
    return f


def key_label(keys):
    """The keys as a caption: "Down Down Right Down×11", runs of three or more counted."""
    if not keys:
        return "the menu as it opens"
    words, i = [], 0
    while i < len(keys):
        j = i
        while j < len(keys) and keys[j] == keys[i]:
            j += 1
        words += [f"{keys[i]}×{j - i}"] if j - i >= 3 else list(keys[i:j])
        i = j
    return " ".join(words)


def mode_text(entry):
    number, width, height, bits = entry
    return f"{number:X}h {width}×{height}×{bits}"


def gallery_entry(name, f, frames, menu, offered_note):
    e = html.escape
    frame_list = json.dumps([{"src": src, "keys": key_label(keys)} for src, keys in frames])
    facts = [("emulator", f["emulator"]), ("DOS", f["dos"]), ("video BIOS", f["bios"]), ("VBE", f["vbe"]),
             ("memory", f["memory"]), ("modes offered", str(len(menu) - 1)), ("VBEDETEC.COM reports", f["detector"])]
    rows = "".join(f"<dt>{e(k)}</dt><dd>{e(v)}</dd>" for k, v in facts)
    modes = "".join(f"<li>{e(mode_text(m))}</li>" for m in menu)
    first = frames[0][0]
    return f"""
<article class="machine" id="machine-{e(name)}" data-machine="{e(name)}" aria-labelledby="title-{e(name)}">
  <h3 id="title-{e(name)}"><code>{e(name)}</code></h3>
  <div class="machine-body">
    <figure class="frames" tabindex="0" data-frames="{e(frame_list)}"
        aria-label="The menu on {e(name)}: frame 1 of {len(frames)}; the arrow keys step through the frames">
      <img src="{e(first)}" width="320" height="200" alt="MODESETU.COM's menu on {e(name)} as it opens">
      <figcaption>
        <button type="button" class="step" data-step="-1" aria-label="previous frame">◀</button>
        <button type="button" class="step" data-step="1" aria-label="next frame">▶</button>
        frame <span class="frame-number">1</span> of {len(frames)}:
        <span class="frame-keys">{e(key_label(()))}</span>
      </figcaption>
    </figure>
    <dl class="facts">{rows}<dt>capture</dt><dd><a href="captures/{e(name)}.vbecap" download>{e(name)}.vbecap</a></dd></dl>
  </div>
  <details class="modes-box">
    <summary>The menu's {len(menu)} entries (mode 13h and the {len(menu) - 1} modes offered){e(offered_note)}</summary>
    <ol class="modes">{modes}</ol>
  </details>
</article>"""


def overview_table(entries):
    e = html.escape
    head = ("<tr><th scope=col>machine</th><th scope=col>emulator</th><th scope=col>DOS</th>"
            "<th scope=col>video BIOS</th><th scope=col>VBE</th><th scope=col>memory</th>"
            "<th scope=col>modes offered</th></tr>")
    body = "".join(
        f"<tr><th scope=row><a href=\"#machine-{e(n)}\"><code>{e(n)}</code></a></th><td>{e(f['emulator'])}</td>"
        f"<td>{e(f['dos'])}</td><td>{e(f['bios'])}</td><td>{e(f['vbe'])}</td><td>{e(f['memory'])}</td>"
        f"<td>{len(menu) - 1}</td></tr>" for n, f, menu in entries)
    return f"<table class=\"overview\"><thead>{head}</thead><tbody>{body}</tbody></table>"


def build(out, release_zip, pcsim, jobs):
    out = Path(out)
    if not (EMULATORS / "dist" / EMULATOR_FILES[0]).is_file():
        raise BuildError(f"{EMULATORS} is missing: scripts/deps.sh installs it (npm ci in tests/dosboxx)")
    if not Path(pcsim).is_file():
        raise BuildError(f"{pcsim} is missing: make host builds the previewer")
    files = release_files(release_zip)
    names = [n for n, _ in files]
    vcfg = dict(files).get("VCFG.DAT")
    if vcfg is None:
        raise BuildError(f"{release_zip} has no VCFG.DAT")
    if out.exists():
        shutil.rmtree(out)
    for sub in ("emulators", "release", "captures", "frames", "tools"):
        (out / sub).mkdir(parents=True)

    for n in PAGE_FILES:
        shutil.copyfile(SOURCES / n, out / n)
    for n in EMULATOR_FILES:
        shutil.copyfile(EMULATORS / "dist" / n, out / "emulators" / n)
    shutil.copyfile(EMULATORS / "LICENSE", out / "emulators" / "LICENSE")
    for n, data in files:
        (out / "release" / n).write_bytes(data)
    shutil.copyfile(harness.dos_file(REPLAYER, BuildError), out / "tools" / REPLAYER)
    shutil.copyfile(release_zip, out / "release" / Path(release_zip).name)

    # The previewer: one run for each prefix of STEP_KEYS on each capture.
    cards = capture_names()
    for n in cards:
        shutil.copyfile(vbecap.CAPTURES / f"{n}.vbecap", out / "captures" / f"{n}.vbecap")
    steps = [STEP_KEYS[:i] for i in range(len(STEP_KEYS) + 1)]
    run = functools.partial(previewer_run, pcsim, out / "release" / "VCFG.DAT")
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {(n, i): pool.submit(run, vbecap.CAPTURES / f"{n}.vbecap", keys, modes=(i == 0))
                   for n in cards for i, keys in enumerate(steps)}
        results = {k: f.result() for k, f in futures.items()}

    entries, articles = [], []
    for n in cards:
        (out / "frames" / n).mkdir()
        frames, written = [], {}
        for i, keys in enumerate(steps):
            png = results[(n, i)][0]
            digest = hashlib.sha256(png).hexdigest()
            if digest not in written:  # a key that changes nothing gives the frame before again
                written[digest] = f"frames/{n}/{len(written):02d}.png"
                (out / written[digest]).write_bytes(png)
            frames.append((written[digest], keys))
        menu = results[(n, 0)][1]
        f = capture_facts(n)
        note = ""
        if n in machines.MACHINES and not machines.get(n).video_bios:
            note = "; on this machine itself the ROM sets no mode, so the menu never shows there"
        entries.append((n, f, menu))
        articles.append(gallery_entry(n, f, frames, menu, note))

    e = html.escape
    dosboxx_machines = machines.names("dosboxx")
    conf = {m: dosbox.config(dosboxx.settings(m), dosboxx.CYCLES, "c", "d") for m in dosboxx_machines}
    about = descriptions(dict(files).get("README.TXT", b""))
    programs = [n for n in names if n.upper().endswith((".COM", ".EXE"))]
    data = {
        "endLine": END_LINE,
        "files": names,
        "machines": [{"name": m, "conf": conf[m]} for m in dosboxx_machines],
        "programs": programs,
        # RUN.BAT on drive D: `head`, the program (run in C:), `tail`.
        "batch": {"head": "@echo off\r\n", "tail": f"echo {END_LINE}\r\n"},
        # With a card from Your card: VBEPLAY.COM and the capture on D:, the
        # card's answers resident before the program starts.
        "replay": {"tool": f"tools/{REPLAYER}", "path": f"d/{REPLAYER}", "card": "d/CARD.BIN",
                   "before": f"D:\\{REPLAYER} D:\\CARD.BIN\r\n"},
    }
    page_data = json.dumps(data).replace("</", "<\\/")
    machine_options = "".join(
        f"<option value=\"{e(m)}\">{e(m)}: {e(machines.get(m).bios)}</option>" for m in dosboxx_machines)
    program_options = "".join(
        f"<option value=\"{e(p)}\">{e(p)}{': ' + e(about[p]) if p in about else ''}</option>" for p in programs)
    file_items = "".join(
        f"<li><a href=\"release/{e(n)}\" download><code>{e(n)}</code></a>{' ' + e(about[n]) if n in about else ''}"
        f"</li>" for n in names)
    zip_name = Path(release_zip).name
    text = (SOURCES / "index.html").read_text()
    for marker, value in {
        "VERSION": e(harness.REPO.joinpath("VERSION").read_text().split()[0]),
        "PAGE_DATA": page_data,
        "MACHINE_OPTIONS": machine_options,
        "PROGRAM_OPTIONS": program_options,
        "RELEASE_FILES": file_items,
        "RELEASE_ZIP": f"<a href=\"release/{e(zip_name)}\" download>{e(zip_name)}</a>",
        "CAPTURE_COUNT": str(len(cards)),
        "OVERVIEW": overview_table(entries),
        "GALLERY": "".join(articles),
        "STEP_KEYS": e(key_label(STEP_KEYS)),
    }.items():
        text = text.replace(f"<!--@{marker}-->", value)
    left = re.findall(r"<!--@\w+-->", text)
    if left:
        raise BuildError(f"web/index.html: nothing fills {', '.join(left)}")
    (out / "index.html").write_text(text)
    count = sum(1 for _ in out.rglob("*") if _.is_file())
    print(f"{out}: the page, {len(cards)} machines, {sum(1 for _ in (out / 'frames').rglob('*.png'))} frames, "
          f"{len(names)} release files ({count} files in all)")


class Handler(http.server.SimpleHTTPRequestHandler):
    """Static files of one folder; WebAssembly and modules with their types."""
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".mjs": "text/javascript", ".vbecap": "application/octet-stream"}

    def log_message(self, *args):  # quiet: the tests and make web-serve have no use for a request log
        pass


def server(folder, port=0):
    """An HTTP server of `folder` on 127.0.0.1 (port 0: any free one); the
    caller runs serve_forever and shuts it down."""
    handler = functools.partial(Handler, directory=str(folder))
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Build or serve the web page.")
    sub = ap.add_subparsers(dest="command", required=True)
    b = sub.add_parser("build", help="build the page into OUT_DIR")
    b.add_argument("out")
    b.add_argument("--dist", required=True, help="the folder of the release (make dist)")
    b.add_argument("--pcsim", required=True, help="the previewer (make host)")
    b.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    s = sub.add_parser("serve", help="serve OUT_DIR on 127.0.0.1")
    s.add_argument("out")
    s.add_argument("--port", type=int, default=8023)
    a = ap.parse_args(argv)
    try:
        if a.command == "build":
            build(a.out, Path(a.dist) / f"vmode-{dist.version()}.zip", a.pcsim, a.jobs)
            return 0
        if not (Path(a.out) / "index.html").is_file():
            raise BuildError(f"{a.out}/index.html is missing: make web builds the page")
        httpd = server(a.out, a.port)
    except (BuildError, OSError) as e:
        print(f"web.py: {e}", file=sys.stderr)
        return 1
    print(f"serving {a.out} at http://127.0.0.1:{httpd.server_address[1]}/ (Ctrl-C ends)", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
