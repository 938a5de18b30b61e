// Try it: the release's programs in DOSBox-X (the `emulators` package's
// browser build, in emulators/), the keyboard to DOS while the screen has
// the focus, and drive C: read back when the program ends.
import { showCapture } from "./gallery.js";

const data = JSON.parse(document.getElementById("page-data").textContent);
const section = document.getElementById("try");
const form = document.getElementById("try-form");
const canvas = document.getElementById("screen");
const status = document.getElementById("status");
const results = document.getElementById("results");
const reread = document.getElementById("reread");
const context = canvas.getContext("2d");

// KeyboardEvent.code -> the emulator's key codes (GLFW's).  Tab is left out
// on purpose: it moves the focus on, so the keyboard never stays caught.
const KEYS = {
  Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59, Equal: 61,
  BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96,
  Escape: 256, Enter: 257, Backspace: 259, Insert: 260, Delete: 261,
  ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266, PageDown: 267, Home: 268, End: 269,
  CapsLock: 280, ScrollLock: 281, NumLock: 282, Pause: 284,
  NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333, NumpadAdd: 334,
  NumpadEnter: 335, NumpadEqual: 336,
  ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344, ControlRight: 345, AltRight: 346,
};
for (let i = 0; i < 26; ++i) KEYS[`Key${String.fromCharCode(65 + i)}`] = 65 + i;
for (let i = 0; i < 10; ++i) {
  KEYS[`Digit${i}`] = 48 + i;
  KEYS[`Numpad${i}`] = 320 + i;
}
for (let i = 1; i <= 12; ++i) KEYS[`F${i}`] = 289 + i;

let ci = null;
let run = 0;  // counts the starts, so that a late event of an old run is ignored
let held = new Set();
let urls = [];

function setState(state, text) {
  section.dataset.state = state;
  status.textContent = text;
}

function drawFrame(rgb, rgba) {
  if (ci === null || (rgb === null && rgba === null)) return;
  const w = ci.width();
  const h = ci.height();
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const image = context.createImageData(w, h);
  const pixels = rgb !== null && rgb.length === w * h * 3 ? rgb : rgba;
  const step = pixels === rgb ? 3 : 4;
  const d = image.data;
  for (let i = 0, o = 0; o < d.length; i += step, o += 4) {
    d[o] = pixels[i];
    d[o + 1] = pixels[i + 1];
    d[o + 2] = pixels[i + 2];
    d[o + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}

function releaseKeys() {
  if (ci !== null) for (const code of held) ci.sendKeyEvent(code, false);
  held = new Set();
}

canvas.addEventListener("keydown", (event) => {
  const code = KEYS[event.code];
  if (code === undefined || ci === null) return;
  event.preventDefault();
  if (event.repeat || held.has(code)) return;  // DOS's keyboard repeats a held key itself
  held.add(code);
  ci.sendKeyEvent(code, true);
});
canvas.addEventListener("keyup", (event) => {
  const code = KEYS[event.code];
  if (code === undefined || ci === null) return;
  event.preventDefault();
  if (held.delete(code)) ci.sendKeyEvent(code, false);
});
canvas.addEventListener("blur", releaseKeys);
canvas.addEventListener("mousedown", () => canvas.focus());

async function fetchBytes(path) {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

function ascii(text) {
  return Uint8Array.from(text, (c) => c.charCodeAt(0));
}

function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  e.append(...children);
  return e;
}

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  urls.push(url);
  return element("a", { href: url, download: name }, `download ${name}`);
}

const hexByte = (b) => b.toString(16).toUpperCase().padStart(2, "0");

// VMODE.CFG, field by field: 17 bytes, little-endian signed 32-bit mode
// number, width, height and bits per pixel, then the emulated byte.
function describeVmodeCfg(bytes) {
  const box = element("div", { class: "vmode-cfg", "data-bytes": Array.from(bytes, hexByte).join(" ") });
  box.append(element("h3", {}, element("code", {}, "VMODE.CFG"), ` (${bytes.length} bytes)`));
  let verdict = "the record MODESETU.COM writes.";
  if (bytes.length < 17) verdict = "shorter than 17 bytes: damaged; an engine takes it as missing.";
  else if (bytes.length > 17) verdict = "longer than 17 bytes: not written by MODESETU.COM; an engine takes it as missing.";
  else if (bytes[16] > 1) verdict = "byte 16 is neither 0 nor 1: not written by MODESETU.COM; an engine takes it as missing.";
  box.append(element("p", {}, element("code", {}, Array.from(bytes, hexByte).join(" ")), ": ", verdict));
  if (bytes.length >= 17) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const mode = view.getInt32(0, true);
    const width = view.getInt32(4, true);
    const height = view.getInt32(8, true);
    const bits = view.getInt32(12, true);
    const emulated = bytes[16];
    const modeMeaning = mode === 0x13
      ? "13h: the built-in 320×200×8 entry"
      : `VBE mode ${mode.toString(16).toUpperCase()}h: the engine sets it with 4F02h and BX = ` +
        `${(mode | 0x4000).toString(16).toUpperCase()}h (linear frame buffer)`;
    const emulatedMeaning = emulated === 1
      ? `the emulated view: the engine halves the size, ${width >> 1}×${height >> 1}`
      : emulated === 0 ? "the real view: the mode's own size" : "not 0 or 1";
    const fields = [
      [0, 4, "modeNumber", mode, modeMeaning],
      [4, 4, "width", width, "pixels, the mode's full width"],
      [8, 4, "height", height, "pixels, the mode's full height"],
      [12, 4, "bitsPerPixel", bits, "bits per pixel"],
      [16, 1, "emulated", emulated, emulatedMeaning],
    ];
    const table = element("table", { class: "fields" },
      element("thead", {}, element("tr", {}, ...["offset", "size", "field", "bytes", "value", "meaning"]
        .map((h) => element("th", { scope: "col" }, h)))));
    const body = element("tbody");
    for (const [offset, size, name, value, meaning] of fields) {
      body.append(element("tr", { "data-field": name },
        element("td", {}, String(offset)), element("td", {}, String(size)),
        element("th", { scope: "row" }, element("code", {}, name)),
        element("td", {}, element("code", {}, Array.from(bytes.subarray(offset, offset + size), hexByte).join(" "))),
        element("td", { class: "value" }, String(value)), element("td", {}, meaning)));
    }
    table.append(body);
    box.append(table);
  }
  box.append(element("p", {}, download(bytes, "VMODE.CFG")));
  return box;
}

// Drive C: as the program left it: VMODE.CFG decoded, VBECAP.BIN offered to
// Your card, every file for download.
async function readDriveC(thisRun) {
  const tree = await ci.fsTree();
  if (thisRun !== run) return;
  const drive = (tree.nodes ?? []).find((n) => n.name.toLowerCase() === "c");
  const files = (drive?.nodes ?? []).filter((n) => n.nodes === null);
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  const found = {};
  for (const f of files) found[f.name.toUpperCase()] = await ci.fsReadFile(`${drive.name}/${f.name}`);
  if (thisRun !== run) return;
  results.replaceChildren();
  if ("VMODE.CFG" in found) {
    results.append(describeVmodeCfg(found["VMODE.CFG"]));
  } else {
    results.append(element("p", { class: "no-vmode-cfg" },
      "Drive C: holds no VMODE.CFG: no program saved a choice (Esc leaves MODESETU.COM without saving)."));
  }
  if ("VBECAP.BIN" in found) {
    const button = element("button", { type: "button" }, "Show VBECAP.BIN under Your card");
    button.addEventListener("click", () => {
      showCapture(found["VBECAP.BIN"], "VBECAP.BIN (from Try it)");
      document.getElementById("yours").scrollIntoView();
    });
    results.append(element("p", {}, "VBEDUMP.COM wrote VBECAP.BIN, this machine's capture: ", button, " ",
      download(found["VBECAP.BIN"], "VBECAP.BIN")));
  }
  const list = element("ul", { class: "files" });
  for (const name of Object.keys(found).sort()) {
    list.append(element("li", {}, element("code", {}, name), ` (${found[name].length} bytes) `,
      download(found[name], name)));
  }
  results.append(element("h3", {}, "Drive C: now"), list);
}

async function stop() {
  releaseKeys();
  const old = ci;
  ci = null;
  if (old !== null) await old.exit().catch(() => {});
}

// Runs `programName` on the machine; with `card` ({name, bytes}: a capture
// from Your card) VBEPLAY.COM first makes that card answer the VBE calls.
async function start(machineName, programName, card = null) {
  const thisRun = ++run;
  await stop();
  results.replaceChildren();
  reread.disabled = true;
  const machine = data.machines.find((m) => m.name === machineName);
  const program = programName;
  const on = card === null ? machine.name : `${machine.name} with the card of ${card.name}`;
  setState("starting", `Starting DOSBox-X (${on}) ...`);
  const files = await Promise.all(data.files.map(async (name) =>
    ({ path: `c/${name}`, contents: await fetchBytes(`release/${name}`) })));
  if (card !== null) {
    files.push({ path: data.replay.path, contents: await fetchBytes(data.replay.tool) },
      { path: data.replay.card, contents: card.bytes });
  }
  const batch = data.batch.head + (card === null ? "" : data.replay.before) + `${program}\r\n` + data.batch.tail;
  const emulators = window.emulators;
  emulators.pathPrefix = new URL("emulators/", document.baseURI).href;
  const started = await emulators.dosboxXWorker([
    { dosboxConf: machine.conf, jsdosConf: { version: emulators.version } },
    ...files,
    { path: "d/RUN.BAT", contents: ascii(batch) },
  ]);
  if (thisRun !== run) {
    await started.exit().catch(() => {});
    return;
  }
  ci = started;
  let text = "";
  const endLine = new RegExp(`(^|[\\r\\n])${data.endLine.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\r?\\n`);
  ci.events().onFrame((rgb, rgba) => {
    if (thisRun === run) drawFrame(rgb, rgba);
  });
  ci.events().onStdout((message) => {
    if (thisRun !== run || section.dataset.state === "ended") return;
    text += message;
    if (!endLine.test(text)) return;
    setState("reading", `${program} has ended; reading drive C: ...`);
    readDriveC(thisRun).then(() => {
      if (thisRun !== run) return;
      reread.disabled = false;
      setState("ended", `${program} has ended on ${on}. DOS still runs: type at its prompt, then ` +
        "read drive C: again.");
    }, (error) => fail(error));
  });
  setState("running", `${program} runs on ${on}. Keys go to DOS while the screen has the focus.`);
  canvas.focus();
}

function fail(error) {
  setState("failed", `The emulator failed: ${error.message ?? error}`);
  console.error(error);
}

form.addEventListener("submit", (event) => {
  event.preventDefault();
  start(form.querySelector("#machine").value, form.querySelector("#program").value).catch(fail);
});
reread.addEventListener("click", () => readDriveC(run).catch(fail));
// Your card's button: the chosen program on the chosen machine, the card replayed.
document.addEventListener("vmode-run-card", (event) => {
  section.scrollIntoView();
  start(form.querySelector("#machine").value, form.querySelector("#program").value, event.detail).catch(fail);
});
section.dataset.state = "idle";
