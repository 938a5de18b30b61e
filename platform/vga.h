// The VGA as the programs and the simulator know it: the video memory of
// mode 13h, the mode numbers, the DAC ports and the input status register.
// The machine's interface, the same on both targets: named here once, in
// the platform layer; gfx/, vbe/ and the simulated PC all use these.
#pragma once

#include "platform.h"

constexpr Segment kVgaMemory = 0xA000;  // mode 13h pixels, 320 bytes per row

// The mode 13h screen, and every image of the programs laid out like it:
// one byte (a palette index) per pixel, row after row.
constexpr uint16_t kImageWidth = 320;
constexpr uint16_t kImageHeight = 200;
constexpr uint16_t kImageBytes = kImageWidth * kImageHeight;  // 64,000

constexpr uint8_t kModeGraphics = 0x13;  // 320x200, 256 colours
constexpr uint8_t kModeText = 0x03;      // 80x25 colour text

constexpr uint16_t kPortDacReadIndex = 0x3C7;  // read: the DAC state (3 = reading, 0 = writing)
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;  // red, green, blue in turn, 6 bits each
constexpr uint16_t kPortInputStatus = 0x3DA;
constexpr uint8_t kStatusDisplayOff = 0x01;  // bit 0: horizontal or vertical blanking
constexpr uint8_t kStatusRetrace = 0x08;     // bit 3: vertical retrace in progress

inline bool InRetrace() { return (In8(kPortInputStatus) & kStatusRetrace) != 0; }
