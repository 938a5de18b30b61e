/*
 * Each slot takes its segment from its alloc call; freeing returns the block but leaves the old
 * segment value in place.
 */
#include "gfx/slots.h"

Slot scratch;
Slot sheet;
Slot work;

namespace {

void Alloc(Slot& slot) { slot.segment = HeapAlloc(kSlotBytes); }

void Free(const Slot& slot) { HeapFree(slot.segment, kSlotBytes); }

}  // namespace

void AllocScratch() { Alloc(scratch); }
void AllocSheet() { Alloc(sheet); }
void AllocWork() { Alloc(work); }
void FreeScratch() { Free(scratch); }
void FreeSheet() { Free(sheet); }
void FreeWork() { Free(work); }
