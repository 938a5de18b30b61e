// The three 64 KB heap slots: one whole segment each, an image or a VBE
// information block from offset 0.
#pragma once

#include "platform.h"

constexpr uint16_t kSlotBytes = 65535;  // one heap request: a whole 64 KiB segment

// The heap returns every block at offset 0 of a fresh segment, so the
// segment is both the slot's image address and, as segment:0000, the block
// address it is released by.
struct Slot {
  Segment segment;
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
