// The video adapter as the programs use it: the video BIOS set-mode and VBE
// information functions.  The blocks and the status are described in
// platform/vesa.h, the VGA's ports and memory in platform/vga.h.
#pragma once

#include "platform.h"
#include "platform/vesa.h"
#include "platform/vga.h"

// Video BIOS set-mode function (INT 10h, AH = 00h).
void BiosSetMode(uint8_t mode);

// Video BIOS display combination (INT 10h, AX = 1A00h): only a VGA (or
// MCGA) BIOS knows it and answers AL = 1Ah; an EGA, CGA or Hercules BIOS,
// or no video BIOS at all, leaves AL as it was.
bool VgaPresent();

// VBE 4F00h: the controller information block at offset 0 of `block`.
// Returns AX as the BIOS left it.
uint16_t VbeControllerInfo(Segment block);

// VBE 4F01h: the mode information block of `mode` at offset 0 of `block`.
// Returns AX as the BIOS left it.
uint16_t VbeModeInfo(uint16_t mode, Segment block);

// VBE 4F02h: sets the mode BX = `mode` (its number, with kVbeLinearBit for
// the linear frame buffer).  Returns AX as the BIOS left it.
uint16_t VbeSetMode(uint16_t mode);

// VBE 4F05h: moves window A to `position`, in units of the mode's window
// granularity.
void VbeSetWindow(uint16_t position);
