// The video adapter as the programs use it: the video BIOS set-mode and VBE
// information functions, the DAC ports, the input status register and VGA
// memory.  The hardware constants are named here once.
#pragma once

#include "platform.h"

constexpr Segment kVgaMemory = 0xA000;  // mode 13h pixels, 320 bytes per row

constexpr uint8_t kModeGraphics = 0x13;  // 320x200, 256 colours
constexpr uint8_t kModeText = 0x03;      // 80x25 colour text

constexpr uint16_t kPortDacReadIndex = 0x3C7;
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;
constexpr uint16_t kPortInputStatus = 0x3DA;
constexpr uint8_t kStatusRetrace = 0x08;  // bit 3: vertical retrace in progress

constexpr uint16_t kVbeOk = 0x004F;  // AL = 4Fh (supported), AH = 00h (success)

// Video BIOS set-mode function (INT 10h, AH = 00h).
void BiosSetMode(uint8_t mode);

// VBE 4F00h: the controller information block at offset 0 of `block`.
// Returns AX as the BIOS left it.
uint16_t VbeControllerInfo(Segment block);

// VBE 4F01h: the mode information block of `mode` at offset 0 of `block`.
// Returns AX as the BIOS left it.
uint16_t VbeModeInfo(uint16_t mode, Segment block);

inline bool InRetrace() { return (In8(kPortInputStatus) & kStatusRetrace) != 0; }
