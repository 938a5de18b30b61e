// The PCX pictures of this system, as the picture loader reads them and the
// font tool, the tests and the benchmarks write them: a 128-byte header, the
// run-length coded pixels, and the trailer, the marker byte 0Ch and 256
// palette entries of red, green and blue on the 8-bit scale.  Constants and
// constexpr functions only, for both targets.
#pragma once

#include <stdint.h>

constexpr uint16_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxPaletteMarker = 0x0C;
constexpr uint16_t kPcxPaletteBytes = 256 * 3;
constexpr uint16_t kPcxTrailerBytes = 1 + kPcxPaletteBytes;  // the marker and the palette

// A byte from C0h on is a count (the byte less C0h, 0 to 63) and the byte
// after it the value of that many pixels; any other byte is one pixel.
constexpr uint8_t kPcxRunFlag = 0xC0;
constexpr uint8_t kPcxMaxRun = 0xFF - kPcxRunFlag;  // pixels of the longest run

// The header a writer gives a picture of `width` x `height` 8-bit pixels in
// one plane (the loader reads none of it): ZSoft, version 5 (with the
// palette trailer), run-length coded, 72 dots per inch, a colour palette.
// Bytes 16..64 (a 16-colour palette and a reserved byte) and 70..127 stay
// as they are.
constexpr void PcxWriteHeader(uint8_t* h, uint16_t width, uint16_t height) {
  auto put16 = [h](int at, uint16_t v) {
    h[at] = static_cast<uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  h[0] = 0x0A;  // manufacturer: ZSoft
  h[1] = 5;     // version 5: 256-colour palette trailer
  h[2] = 1;     // run-length encoding
  h[3] = 8;     // bits per pixel per plane
  put16(4, 0);  // window: xmin, ymin, xmax, ymax
  put16(6, 0);
  put16(8, static_cast<uint16_t>(width - 1));
  put16(10, static_cast<uint16_t>(height - 1));
  put16(12, 72);  // resolution, dots per inch
  put16(14, 72);
  h[65] = 1;         // one plane
  put16(66, width);  // bytes per line
  put16(68, 1);      // palette interpretation: colour
}

// `count` pixels as a writer codes them: each run of equal pixels in runs of
// at most 63, a single pixel below C0h as itself.  Writes at most 2 * count
// bytes at `out`; returns how many.  Callers code each line on its own.
constexpr uint32_t PcxEncode(const uint8_t* pixels, uint32_t count, uint8_t* out) {
  uint32_t n = 0;
  for (uint32_t x = 0; x < count;) {
    const uint8_t v = pixels[x];
    uint32_t run = 1;
    while (x + run < count && run < kPcxMaxRun && pixels[x + run] == v) ++run;
    if (run > 1 || v >= kPcxRunFlag) out[n++] = static_cast<uint8_t>(kPcxRunFlag | run);
    out[n++] = v;
    x += run;
  }
  return n;
}
