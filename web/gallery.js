// Every machine: stepping through a machine's menu frames; Your card: a
// dropped or chosen VBECAP.BIN shown as the machine table shows a card.
import { adapterFacts, hex, modeText, offeredModes, parseCapture } from "./vbecap.js";

// Frames: each figure holds its list in data-frames ([{src, keys}]).
function stepper(figure) {
  const frames = JSON.parse(figure.dataset.frames);
  const img = figure.querySelector("img");
  const number = figure.querySelector(".frame-number");
  const keys = figure.querySelector(".frame-keys");
  const machine = figure.closest(".machine").dataset.machine;
  let at = 0;
  const show = (i) => {
    at = Math.max(0, Math.min(frames.length - 1, i));
    img.src = frames[at].src;
    img.alt = `MODESETU.COM's menu on ${machine} after: ${frames[at].keys}`;
    number.textContent = String(at + 1);
    keys.textContent = frames[at].keys;
    figure.setAttribute("aria-label",
      `The menu on ${machine}: frame ${at + 1} of ${frames.length}, after ${frames[at].keys}; the arrow keys step`);
  };
  const moves = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
  figure.addEventListener("keydown", (event) => {
    if (event.target !== figure || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key in moves) show(at + moves[event.key]);
    else if (event.key === "Home") show(0);
    else if (event.key === "End") show(frames.length - 1);
    else return;
    event.preventDefault();
  });
  for (const button of figure.querySelectorAll("button.step")) {
    button.addEventListener("click", () => show(at + Number(button.dataset.step)));
  }
}

function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  e.append(...children);
  return e;
}

// Shows the capture in `bytes` (a Uint8Array) named `name` under Your card.
export function showCapture(bytes, name) {
  const out = document.getElementById("capture-result");
  out.replaceChildren();
  const title = element("h3", {}, element("code", {}, name), ` (${bytes.length} bytes)`);
  let capture, menu;
  try {
    capture = parseCapture(bytes);
    menu = offeredModes(capture);
  } catch (error) {
    out.append(title, element("p", { class: "error", role: "alert" }, `This file cannot be shown: ${error.message}.`));
    return;
  }
  const facts = adapterFacts(capture);
  const answered = capture.modes.filter((m) => m.ax === 0x004f).length;
  const rows = facts === null
    ? [["VBE", "none: the BIOS wrote no controller block (4F00h gave AX = " + hex(capture.controllerAx, 4) + ")"]]
    : [["VBE", facts.vbe], ["memory", facts.memory],
       ["VBEDETEC.COM reports", `signature '${facts.signature}', version value ${facts.version}, ` +
        `${facts.memoryMb} MB, OEM revision ${facts.oemRevision}`]];
  rows.push(["mode numbers answering 004Fh", String(answered)], ["modes offered", String(menu.length - 1)]);
  const dl = element("dl", { class: "facts" });
  for (const [k, v] of rows) dl.append(element("dt", {}, k), element("dd", {}, v));
  const list = element("ol", { class: "modes" }, ...menu.map((m) => element("li", {}, modeText(m))));
  const run = element("button", { type: "button", id: "run-card" }, "Run it in Try it with this card");
  run.addEventListener("click", () =>
    document.dispatchEvent(new CustomEvent("vmode-run-card", { detail: { name, bytes } })));
  out.append(title, dl,
    element("p", {}, "Its menu, drawn by MODESETU.COM itself: ", run, " (the program chosen in Try it, on its " +
      "machine, with VBEPLAY.COM answering the VBE calls from this capture)."),
    element("p", {}, `The menu's ${menu.length} entries (mode 13h and the ${menu.length - 1} modes offered):`), list);
}

async function showFile(file) {
  showCapture(new Uint8Array(await file.arrayBuffer()), file.name);
}

function init() {
  document.querySelectorAll("figure.frames").forEach(stepper);
  const drop = document.getElementById("drop");
  const input = document.getElementById("capture-file");
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    const file = event.dataTransfer?.files?.[0];
    if (file) showFile(file);
  });
  input.addEventListener("change", () => {
    if (input.files[0]) showFile(input.files[0]);
  });
}

init();
