// Card captures as VBEDUMP.COM writes them (VBECAP.BIN):
//
//   "VBECAP1" 0 | AX of 4F00h (16-bit, little-endian) | flag | [512-byte controller block if flag = 1]
//   then for mode numbers 0..1024: AX of 4F01h | flag | [256-byte mode block if flag = 1]
//
// flag 1: the BIOS wrote the block; 0: it left it alone.  Nothing follows the
// last mode.

const MAGIC = "VBECAP1\0";
const CONTROLLER_BYTES = 512;
const MODE_BYTES = 256;
const LAST_MODE = 1024;
export const SMALLEST = 8 + 3 + (LAST_MODE + 1) * 3;
export const LARGEST = 8 + 3 + CONTROLLER_BYTES + (LAST_MODE + 1) * (3 + MODE_BYTES);
const ACCEPTED_BITS = [8, 15, 16, 24, 32];
const MODE_13H = { number: 0x13, width: 320, height: 200, bits: 8 };

// The capture in `bytes` (a Uint8Array): { controllerAx, controller, modes:
// [{ ax, block }] for 0..1024 }, a block being a Uint8Array or null.  Throws
// an Error that says what is wrong and where.
export function parseCapture(bytes) {
  if (bytes.length < MAGIC.length || String.fromCharCode(...bytes.subarray(0, MAGIC.length)) !== MAGIC) {
    throw new Error('not a card capture: it does not start with "VBECAP1" and a zero byte');
  }
  if (bytes.length > LARGEST) {
    throw new Error(`${bytes.length} bytes: longer than a capture can be (${LARGEST} bytes at most)`);
  }
  let pos = MAGIC.length;
  const entry = (size, what) => {
    if (pos + 3 > bytes.length) throw new Error(`the file ends at byte ${bytes.length}, inside ${what}`);
    const ax = bytes[pos] | (bytes[pos + 1] << 8);
    const flag = bytes[pos + 2];
    if (flag !== 0 && flag !== 1) throw new Error(`flag ${flag} at byte ${pos + 2} of ${what} (0 or 1)`);
    pos += 3;
    let block = null;
    if (flag === 1) {
      if (pos + size > bytes.length) throw new Error(`the file ends at byte ${bytes.length}, inside ${what}'s block`);
      block = bytes.slice(pos, pos + size);
      pos += size;
    }
    return { ax, block };
  };
  const controller = entry(CONTROLLER_BYTES, "the controller's answer");
  const modes = [];
  for (let n = 0; n <= LAST_MODE; ++n) modes.push(entry(MODE_BYTES, `mode ${hex(n)}'s answer`));
  if (pos !== bytes.length) throw new Error(`${bytes.length - pos} bytes follow the last mode`);
  return { controllerAx: controller.ax, controller: controller.block, modes };
}

export function hex(n, digits = 0) {
  return `${n.toString(16).toUpperCase().padStart(digits, "0")}h`;
}

const word = (b, at) => b[at] | (b[at + 1] << 8);

// What the controller block says, as VBEDETEC.COM and the machine table
// show it; null without a block.
export function adapterFacts(capture) {
  const b = capture.controller;
  if (b === null) return null;
  const kb = word(b, 18) * 64;
  return {
    signature: String.fromCharCode(...b.subarray(0, 4)),
    vbe: `${b[5]}.${b[4]}`,
    version: b[4] * 256 + b[5],
    memory: kb % 1024 === 0 ? `${kb / 1024} MB` : `${kb} KB`,
    memoryMb: word(b, 18) >> 4,
    oemRevision: b[20] * 256 + b[21],
  };
}

// The menu's list: mode 13h, then every mode 0..1024 whose answer is 004Fh
// with a supported mode that has a linear frame buffer (attribute bits 0 and
// 7), 8, 15, 16, 24 or 32 bits per pixel and a size.  The program reads the
// block where the last call that wrote one left it, so an answer without a
// block of its own is judged by the block before (at first the controller's).
export function offeredModes(capture) {
  const list = [MODE_13H];
  let scratch = capture.controller;
  capture.modes.forEach(({ ax, block }, number) => {
    if (block !== null) scratch = block;
    if (ax !== 0x004f) return;
    if (scratch === null) {
      throw new Error(`mode ${hex(number)} answers 004Fh before the BIOS wrote any block: the menu depends on what memory held`);
    }
    const attributes = scratch[0];
    const bits = scratch[25];
    const width = word(scratch, 18);
    const height = word(scratch, 20);
    // The menu holds 1025 entries: mode 13h and 1025 modes could ask for one more.
    if (attributes & 0x01 && attributes & 0x80 && ACCEPTED_BITS.includes(bits) && width && height &&
        list.length <= LAST_MODE) {
      list.push({ number, width, height, bits });
    }
  });
  return list;
}

export function modeText(m) {
  return `${hex(m.number)} ${m.width}×${m.height}×${m.bits}`;
}
