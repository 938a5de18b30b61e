// The VGA DAC: 256 entries of red, green, blue on the 6-bit scale 0..63.
// Every operation writes the entry index anew before each entry, so none
// relies on the DAC's own advance from one entry to the next.
#pragma once

#include <stdint.h>

struct Palette {
  uint8_t rgb[256 * 3];  // entry i at bytes 3i (red), 3i + 1 (green), 3i + 2 (blue)
};

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void ReadDac(Palette& palette);
void UploadBrightened(const Palette& palette, int16_t added, uint8_t first, uint8_t last);
void RedRamp(uint8_t base);   // entries base..base+127: black to white, red leading
void BlueRamp(uint8_t base);  // the same with blue leading
