#include "modetest/modetest.h"
#include "platform/vga.h"
#include "vbe/adapter.h"

FrameBuffer frameBuffer;

namespace {

// Rows of the card: the four ramps, then the others.
enum Row : uint8_t { kRedRamp, kGreenRamp, kBlueRamp, kGreyRamp, kPlain, kEdge, kBelowCard, kNoRow };

// One line of the screen, composed here; a pixel is stored as a dword, so
// three bytes more than the longest line.
uint8_t line[kLineBytes + 3];
uint16_t cardWidth, cardHeight;
uint8_t halving;  // 1 in the halved view: a card pixel is two screen pixels wide and high
uint32_t white;
uint32_t pixelBits;  // the low bytesPerPixel bytes of a dword

// Level t (0..255) of a ramp as a pixel value.
[[gnu::noinline]] uint32_t Ramp(uint8_t ramp, uint8_t t) {
  const FrameBuffer& f = frameBuffer;
  if (f.bitsPerPixel == 8) return static_cast<uint8_t>(ramp << 6 | t >> 2);
  uint32_t v = 0;
  for (uint8_t c = 0; c < 3; ++c) {
    const uint8_t size = f.masks[2 * c];  // more than 8 bits: the level in the low 8 of them
    if (ramp == c || ramp == kGreyRamp)
      v |= static_cast<uint32_t>(t >> (size > 8 ? 0 : 8 - size)) << f.masks[2 * c + 1];
  }
  return v;
}

// The card's pixel in column cx of a row.
uint32_t Pixel(uint8_t row, uint16_t cx) {
  if (row == kBelowCard) return 0;
  if (row == kEdge || cx == 0 || static_cast<uint16_t>(cx + 1) == cardWidth) return white;
  if (row == kPlain) return 0;
  return Ramp(row, static_cast<uint8_t>((static_cast<uint32_t>(cx) << 8) / cardWidth));
}

// The card's pixel in column cx of a row into the line: each screen pixel
// it covers, as a dword whose bytes past the pixel are 0, the columns
// composed from left to right (each next pixel overwrites them, and past
// the card the line stays black).
[[gnu::noinline]] void Mark(uint8_t row, uint16_t cx) {
  const uint32_t v = Pixel(row, cx) & pixelBits;
  uint8_t* p = line + (cx << halving) * frameBuffer.bytesPerPixel;
  for (uint8_t n = 0; n <= halving; ++n, p += frameBuffer.bytesPerPixel) __builtin_memcpy(p, &v, 4);
}

// The line to the screen at byte `at` of the frame buffer: one copy, or
// window by window.
[[gnu::noinline]] void WriteLine(uint32_t at, uint16_t dwords) {
  FrameBuffer& f = frameBuffer;
  if (f.linear) {
    LinearCopy32(f.address + at, line, dwords);
    return;
  }
  const uint8_t* from = line;
  while (dwords) {
    const uint16_t bank = static_cast<uint16_t>(at / f.granularity);
    const uint16_t within = static_cast<uint16_t>(at % f.granularity);
    uint16_t n = static_cast<uint16_t>((f.granularity - within) >> 2);
    if (n > dwords) n = dwords;
    if (bank != f.bank) {
      VbeSetWindow(bank);
      f.bank = bank;
    }
    FarWrite32(f.windowSegment, within, from, n);
    from += n << 2;
    at += n << 2;
    dwords = static_cast<uint16_t>(dwords - n);
  }
}

}  // namespace

void LoadCardPalette() {
  Out8(kPortDacWriteIndex, 0);  // the DAC steps on by itself after each entry's blue
  for (uint16_t i = 0; i < 256; ++i)
    for (uint8_t c = 0; c < 3; ++c) Out8(kPortDacData, i >> 6 == c || i >= 192 ? i & 63 : 0);
}

void DrawCard(uint8_t halved) {
  const FrameBuffer& f = frameBuffer;
  halving = halved;
  cardWidth = static_cast<uint16_t>(f.width >> halving);
  cardHeight = static_cast<uint16_t>(f.height >> halving);
  white = Ramp(kGreyRamp, 255);
  pixelBits = 0xFFFFFFFFu >> (32 - 8 * f.bytesPerPixel);
  const uint16_t dwords = static_cast<uint16_t>((f.width * f.bytesPerPixel + 3) >> 2);
  __builtin_memset(line, 0, static_cast<uint16_t>(dwords << 2));  // black past the halved card
  uint8_t composed = kNoRow;
  uint32_t at = 0;
  for (uint16_t y = 0; y < f.height; ++y, at += f.pitch) {
    const uint16_t cy = static_cast<uint16_t>(y >> halving);
    uint8_t row = kBelowCard;
    if (cy == 0 || static_cast<uint16_t>(cy + 1) == cardHeight) {
      row = kEdge;
    } else if (cy < cardHeight) {
      row = static_cast<uint8_t>((static_cast<uint32_t>(cy) << 3) / cardHeight - 2);  // the ramps: the middle half
      if (row > kGreyRamp) row = kPlain;
    }
    if (row != composed)
      for (uint16_t cx = 0; cx < cardWidth; ++cx) Mark(row, cx);
    composed = row;
    WriteLine(at, dwords);
  }
}
