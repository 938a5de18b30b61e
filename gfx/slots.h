// The three 64 KB heap slots: one whole segment each, an image or a VBE
// information block from offset 0.
#pragma once

#include "platform.h"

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
