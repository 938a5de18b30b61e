#include "gfx/palette.h"

#include "platform.h"
#include "platform/vga.h"

namespace {

constexpr uint8_t kMaxComponent = 63;

// s for ramp step i: 63 * sin(i * pi / 255) rounded to the nearest integer.
// No value lies near a half, so adding one half and truncating is exact.
uint8_t RampSine(uint8_t i) {
  const double pi = 3.14159265358979323846;
  const double x = i * pi / 255;
  return static_cast<uint8_t>(static_cast<int>(63 * __builtin_sin(x) + 0.5));
}

void Ramp(uint8_t base, bool blue) {
  for (uint8_t i = 1; i <= 127; ++i) {
    const uint8_t s = RampSine(i);
    const uint8_t h = i / 2;
    const uint8_t tinted = static_cast<uint8_t>((h + s) / 2);
    const uint8_t index = static_cast<uint8_t>(base + i);
    if (blue)
      SetDacEntry(index, h, h, tinted);
    else
      SetDacEntry(index, tinted, h, h);
  }
  SetDacEntry(base, 0, 0, 0);
}

}  // namespace

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  Out8(kPortDacWriteIndex, index);
  Out8(kPortDacData, red);
  Out8(kPortDacData, green);
  Out8(kPortDacData, blue);
}

void ReadDac(Palette& palette) {
  for (uint16_t i = 0; i < 256; ++i) {
    Out8(kPortDacReadIndex, static_cast<uint8_t>(i));
    palette.rgb[3 * i] = In8(kPortDacData);
    palette.rgb[3 * i + 1] = In8(kPortDacData);
    palette.rgb[3 * i + 2] = In8(kPortDacData);
  }
}

void UploadBrightened(const Palette& palette, int16_t added, uint8_t first, uint8_t last) {
  if (first > last) return;
  // A 16-bit counter, so that last = 255 ends the loop after entry 255.
  for (uint16_t i = first; i <= last; ++i) {
    uint8_t v[3];
    for (uint16_t c = 0; c < 3; ++c) {
      v[c] = static_cast<uint8_t>(palette.rgb[3 * i + c] + added);  // modulo 256
      if (v[c] > kMaxComponent) v[c] = kMaxComponent;
    }
    SetDacEntry(static_cast<uint8_t>(i), v[0], v[1], v[2]);
  }
}

void RedRamp(uint8_t base) { Ramp(base, false); }
void BlueRamp(uint8_t base) { Ramp(base, true); }
