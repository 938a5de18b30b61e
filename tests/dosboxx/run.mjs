// Runs one DOS session in DOSBox-X (the npm package `emulators`, compiled to
// WebAssembly) headless under node, for tests/dosbox/dosboxx.py.  One process
// per run: a trap inside the emulator ends the whole process.
//
//   node run.mjs JOB.json
//
// JOB.json:
//   conf     the dosbox.conf text; its [autoexec] is the start script
//   tree     a host folder: every file below it is handed to the emulator
//            under the same relative path (below the emulator's home folder,
//            where the autoexec mounts its drives from)
//   out      a host folder that receives, afterwards, every file the
//            emulator's home folder then holds (relative paths kept)
//   console  a host file for the console text
//   marker   the line the start script prints when it is done
//   pictures optional: {list, keys, timeoutMs, settleMs, lookahead, last, report, missEnds}:
//            the pictures the run waits for in turn.  Each of `list` is a list
//            of candidates {width, height, masks, sha256}: the picture is shown
//            when the emulator shows a frame of that size whose pixels, each
//            red, green and blue byte ANDed with `masks` (three numbers), hash
//            to `sha256` (hex) for any candidate; then `keys` (GLFW key codes)
//            are typed on the emulated keyboard and the next one is awaited.
//            One that has not shown within timeoutMs of the one before, or
//            when the screen has not changed for settleMs, is missed: the last
//            frame shown is written to `last`-N.rgb (N its index from 0;
//            "WIDTH HEIGHT\n", then 3 bytes a pixel, red green blue, row by
//            row; empty when nothing was shown), and with missEnds the run
//            ends with status 4, else the keys are typed and the next awaited.
//            When a frame shows one of the `lookahead` pictures after the one
//            awaited, those before it are missed (their last frame empty: not
//            shown at all) and it counts as shown.
//            At the end `report` gets {"shown": [true or false per picture]}
//            (those not reached when the run ended: false, the last frame
//            written as for a miss).
//
// Exit status: 0 done; 4 the awaited picture was not shown; 1 any other
// failure (the message on stderr).
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";

const job = JSON.parse(readFileSync(process.argv[2], "utf8"));
const require = createRequire(import.meta.url);
// The package as scripts/deps.sh installs it: node_modules/ beside this file.
const dist = path.dirname(require.resolve("emulators")) + path.sep;
require(dist + "emulators.js");
const emulators = globalThis.emulators;
emulators.pathPrefix = dist;

// A Uint8Array of exactly the file's length: a small Buffer is a view into a
// larger shared pool, and the emulator would copy the whole pool.
function contents(file) {
  const b = readFileSync(file);
  return new Uint8Array(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
}

function filesBelow(root, rel = "") {
  const found = [];
  for (const entry of readdirSync(path.join(root, rel), { withFileTypes: true })) {
    const name = rel ? `${rel}/${entry.name}` : entry.name;
    if (entry.isDirectory()) found.push(...filesBelow(root, name));
    else found.push({ path: name, contents: contents(path.join(root, name)) });
  }
  return found;
}

async function copyBack(ci, node, rel) {
  for (const child of node.nodes ?? []) {
    const name = rel ? `${rel}/${child.name}` : child.name;
    if (child.nodes === null) {
      const target = path.join(job.out, name);
      mkdirSync(path.dirname(target), { recursive: true });
      writeFileSync(target, await ci.fsReadFile(name));
    } else {
      mkdirSync(path.join(job.out, name), { recursive: true });
      await copyBack(ci, child, name);
    }
  }
}

// A trap inside the emulator: its stack with the function names of the
// build's symbol table, so that the caller can tell one trap from another.
function nameTraps(error) {
  let stack = String(error?.stack ?? error);
  try {
    const names = new Map(readFileSync(dist + "wdosbox-x.js.symbols", "utf8").split("\n")
      .map((line) => [line.slice(0, line.indexOf(":")), line.slice(line.indexOf(":") + 1)]));
    stack = stack.replace(/wasm-function\[(\d+)\]/g, (all, n) => `${all} ${names.get(n) ?? "?"}`);
  } catch {
    // no symbol table: the bare stack
  }
  process.stderr.write(`trap: ${stack}\n`);
  process.exit(1);
}
process.on("uncaughtException", nameTraps);
process.on("unhandledRejection", nameTraps);

const ci = await emulators.dosboxXNode([
  { dosboxConf: job.conf, jsdosConf: { version: emulators.version } },
  ...filesBelow(job.tree),
]);

let consoleText = "";
let ending = null;
const markerLine = new RegExp(`(^|[\\r\\n])${job.marker}\\r?\\n`);

async function end(status) {
  if (ending) return;
  ending = true;
  writeFileSync(job.console, consoleText);
  if (pictures) {
    clearTimeout(missTimer);
    while (status === 0 && shown.length < pictures.list.length) {
      writeLast(shown.length);
      shown.push(false);
    }
    writeFileSync(pictures.report, JSON.stringify({ shown }));
  }
  if (status === 0) await copyBack(ci, await ci.fsTree(), "");
  process.exit(status);
}

// The awaited pictures (job.pictures), in turn.
const pictures = job.pictures;
const started = Date.now();
const shown = [];
let lastFrame = null;
let lastShown = 0;
let awaitedSince = 0;
let missTimer = null;

function writeLast(index, frame = lastFrame) {
  writeFileSync(`${pictures.last}-${index}.rgb`, frame ?? new Uint8Array(0));
}

function matches(candidate, w, h, pixels) {
  if (candidate.width !== w || candidate.height !== h) return false;
  const [r, g, b] = candidate.masks;
  let data = pixels;
  if (r !== 255 || g !== 255 || b !== 255) {
    data = Buffer.from(pixels);
    for (let i = 0; i < data.length; i += 3) {
      data[i] &= r;
      data[i + 1] &= g;
      data[i + 2] &= b;
    }
  }
  return createHash("sha256").update(data).digest("hex") === candidate.sha256;
}

// Waits for the next picture, or ends its wait: shown or missed.
// Each picture's fate goes to standard output (the runner's log).
function log(text) {
  process.stdout.write(`${((Date.now() - started) / 1000).toFixed(2)} s: ${text}\n`);
}

function next(wasShown) {
  log(`picture ${shown.length} ${wasShown ? "shown" : "missed"}`);
  if (!wasShown) writeLast(shown.length);
  shown.push(wasShown);
  clearTimeout(missTimer);
  if (!wasShown && pictures.missEnds) {
    end(4);
    return;
  }
  if (pictures.keys.length) ci.simulateKeyPress(...pictures.keys);
  awaitedSince = Date.now();
  watchForMiss();
}

function watchForMiss() {
  if (shown.length >= pictures.list.length) return;
  const now = Date.now();
  const due = Math.min(awaitedSince + pictures.timeoutMs, Math.max(lastShown, awaitedSince) + pictures.settleMs);
  missTimer = setTimeout(() => {
    const stillDue = Math.min(awaitedSince + pictures.timeoutMs, Math.max(lastShown, awaitedSince) + pictures.settleMs);
    if (Date.now() >= stillDue) next(false);
    else watchForMiss();
  }, Math.max(10, due - now));
}

if (pictures) {
  awaitedSince = Date.now();
  watchForMiss();
}

ci.events().onFrame((rgb, rgba) => {
  if (!pictures || ending || (rgb === null && rgba === null)) return;
  const [w, h] = [ci.width(), ci.height()];
  // The picture as 3 bytes a pixel (the frame may come with an alpha byte).
  const step = rgb !== null && rgb.length === w * h * 3 ? 3 : 4;
  const from = step === 3 ? rgb : rgba;
  const pixels = Buffer.alloc(w * h * 3);
  for (let i = 0, o = 0; o < pixels.length; i += step, o += 3) {
    pixels[o] = from[i];
    pixels[o + 1] = from[i + 1];
    pixels[o + 2] = from[i + 2];
  }
  lastFrame = Buffer.concat([Buffer.from(`${w} ${h}\n`), pixels]);
  log(`frame ${w}x${h}`);
  lastShown = Date.now();
  // A later picture instead: those before it never came (a mode the
  // program could not set draws nothing).
  const ahead = pictures.missEnds ? 1 : pictures.lookahead;
  for (let j = shown.length; j < Math.min(pictures.list.length, shown.length + ahead); j++) {
    if (!pictures.list[j].some((candidate) => matches(candidate, w, h, pixels))) continue;
    while (shown.length < j) {
      log(`picture ${shown.length} not shown`);
      writeLast(shown.length, null);
      shown.push(false);
    }
    next(true);
    return;
  }
});

ci.events().onStdout((text) => {
  consoleText += text;
  if (process.env.VMODE_DOSBOXX_ECHO) process.stderr.write(text);
  if (markerLine.test(consoleText)) {
    if (pictures?.missEnds && shown.length < pictures.list.length) {
      writeLast(shown.length);
      shown.push(false);
      end(4);
    } else {
      end(0);
    }
  }
});
