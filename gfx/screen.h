// The whole-image operations of mode 13h.
//
// An image is 320x200 bytes (palette indices) from offset 0 of a segment,
// laid out as the mode 13h screen (kImageWidth, kImageHeight, kImageBytes in
// platform/vga.h);
// a slot (gfx/slots.h) and the visible screen (kVgaMemory) are
// interchangeable arguments.
#pragma once

#include "gfx/slots.h"
#include "platform.h"
#include "platform/vga.h"

void SetGraphicsMode();
void SetTextMode();
void FillScreen(Segment target, uint8_t colour);
void CopyScreen(Segment source, Segment destination);
// Returns at the start of a vertical retrace (during one: of the next).
// Without a retrace to wait for (no VGA, or a status register that never
// changes) it gives up once the BIOS tick count has moved on twice: after
// 55 to 110 ms, at least four frames of any VGA mode.
void WaitRetrace();
void BlurScreen(Segment target);
