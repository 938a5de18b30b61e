#include "gfx/slots.h"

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
