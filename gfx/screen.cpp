#include "gfx/screen.h"

Slot scratch;
Slot sheet;
Slot work;

namespace {

void Alloc(Slot& slot) {
  const Segment s = HeapAlloc(kSlotBytes);
  slot.block = static_cast<uint32_t>(s) << 16;
  slot.segment = s;
}

void Free(const Slot& slot) { HeapFree(static_cast<Segment>(slot.block >> 16), kSlotBytes); }

}  // namespace

void AllocScratch() { Alloc(scratch); }
void AllocSheet() { Alloc(sheet); }
void AllocWork() { Alloc(work); }
void FreeScratch() { Free(scratch); }
void FreeSheet() { Free(sheet); }
void FreeWork() { Free(work); }

void SetGraphicsMode() { BiosSetMode(kModeGraphics); }
void SetTextMode() { BiosSetMode(kModeText); }

void FillScreen(Segment target, uint8_t colour) { FarFill32(target, 0x01010101u * colour, kImageBytes / 4); }

void CopyScreen(Segment source, Segment destination) { FarCopy32(source, destination, kImageBytes / 4); }

void WaitRetrace() {
  while (InRetrace()) {
  }
  while (!InRetrace()) {
  }
}

// One pass in place, downward from row 199 column 0 to offset 321.  The
// neighbours are taken by offset alone; p+1, p+2, p+319 and p+320 already
// hold their new values when p is computed, p-1, p-2, p-319 and p-320 still
// their old ones.  The first step reads offset 64,000, the byte just past the
// image.
//
// The eight neighbours are four pairs that slide one offset down per step:
// each step reads only the three bytes that enter (p-2, p+319, p-320 of the
// new p) and takes the fourth, p+1, from the value it has just stored.
void BlurScreen(Segment target) {
  SelectSource(target);
  SelectTarget(target);
  uint16_t p = 63680;
  uint16_t r1 = SourceByte(p + 1), l2 = SourceByte(p - 2), d319 = SourceByte(p + 319), u320 = SourceByte(p - 320);
  uint16_t sum = r1 + SourceByte(p + 2) + SourceByte(p - 1) + l2 + d319 + SourceByte(p + 320) +
                 SourceByte(p - 319) + u320;
  for (;;) {
    const uint16_t v = sum >> 3;
    SetTargetByte(p, static_cast<uint8_t>(v));
    if (--p == 320) break;
    const uint16_t l = SourceByte(p - 2), d = SourceByte(p + 319), u = SourceByte(p - 320);
    sum = v + r1 + l2 + l + d + d319 + u320 + u;
    r1 = v;
    l2 = l;
    d319 = d;
    u320 = u;
  }
}
