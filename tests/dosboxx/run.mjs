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
//   frame    optional: {expected, width, height, keys, last, timeoutMs}: wait
//            until the emulator shows exactly the picture in the file
//            `expected` (width x height pixels of 3 bytes, red green blue),
//            then type `keys` (GLFW key codes) on the emulated keyboard; when
//            it is not shown within timeoutMs, write the last picture shown to
//            `last` ("WIDTH HEIGHT\n", then the pixels as in `expected`) and
//            end with status 4
//
// Exit status: 0 done; 4 the awaited picture was not shown; 1 any other
// failure (the message on stderr).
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
  if (status === 0) await copyBack(ci, await ci.fsTree(), "");
  process.exit(status);
}

const frame = job.frame;
let expected = null;
let seen = false;
let last = null;
let frameTimer = null;
if (frame) {
  expected = readFileSync(frame.expected);
  frameTimer = setTimeout(() => {
    if (!seen) {
      writeFileSync(frame.last, last ?? new Uint8Array(0));
      end(4);
    }
  }, frame.timeoutMs);
}

ci.events().onFrame((rgb, rgba) => {
  if (!frame || seen || (rgb === null && rgba === null)) return;
  const [w, h] = [ci.width(), ci.height()];
  // The picture as 3 bytes a pixel (the frame may come with an alpha byte).
  const step = rgb !== null && rgb.length === w * h * 3 ? 3 : 4;
  const pixels = step === 3 ? rgb : rgba;
  const shown = Buffer.alloc(w * h * 3);
  for (let i = 0, o = 0; o < shown.length; i += step, o += 3) {
    shown[o] = pixels[i];
    shown[o + 1] = pixels[i + 1];
    shown[o + 2] = pixels[i + 2];
  }
  last = Buffer.concat([Buffer.from(`${w} ${h}\n`), shown]);
  if (w !== frame.width || h !== frame.height || !shown.equals(expected)) return;
  seen = true;
  clearTimeout(frameTimer);
  if (frame.keys.length) ci.simulateKeyPress(...frame.keys);
});

ci.events().onStdout((text) => {
  consoleText += text;
  if (process.env.VMODE_DOSBOXX_ECHO) process.stderr.write(text);
  if (markerLine.test(consoleText)) {
    if (frame && !seen) {
      writeFileSync(frame.last, last ?? new Uint8Array(0));
      end(4);
    } else {
      end(0);
    }
  }
});
