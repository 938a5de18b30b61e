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
// hold their new values when p is computed.  The first step reads offset
// 64,000, the byte just past the image.
void BlurScreen(Segment target) {
  for (uint16_t p = 63680; p > 320; --p) {
    const uint16_t sum = FarPeek8(target, p - 1) + FarPeek8(target, p + 1) + FarPeek8(target, p + 320) +
                         FarPeek8(target, p - 320) + FarPeek8(target, p + 2) + FarPeek8(target, p + 319) +
                         FarPeek8(target, p - 319) + FarPeek8(target, p - 2);
    FarPoke8(target, p, static_cast<uint8_t>(sum >> 3));
  }
}
