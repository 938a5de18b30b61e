// The three 64 KB image slots and the whole-image operations of mode 13h.
//
// An image is 320x200 bytes (palette indices) from offset 0 of a segment;
// a slot and the visible screen (kVgaMemory) are interchangeable arguments.
#pragma once

#include "platform.h"
#include "vbe/adapter.h"

constexpr uint16_t kImageBytes = 64000;
constexpr uint16_t kImageWidth = 320;
constexpr uint16_t kImageHeight = 200;
constexpr uint16_t kSlotBytes = 65535;  // one heap request: a whole 64 KiB segment

struct Slot {
  uint32_t block;   // the block as the heap returned it (segment:offset)
  Segment segment;  // its image address
};

extern Slot scratch;  // VBE information blocks
extern Slot sheet;    // the glyph sheet (the decoded vcfg.dat)
extern Slot work;     // the back buffer

void AllocScratch();
void AllocSheet();
void AllocWork();
void FreeScratch();
void FreeSheet();
void FreeWork();

void SetGraphicsMode();
void SetTextMode();
void FillScreen(Segment target, uint8_t colour);
void CopyScreen(Segment source, Segment destination);
void WaitRetrace();
void BlurScreen(Segment target);
