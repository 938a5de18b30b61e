#include "vbe/vbe.h"

#include "gfx/slots.h"
#include "platform/vesa.h"
#include "platform/vga.h"
#include "vbe/adapter.h"

AdapterInfo adapterInfo;
ModeTable modeTable;

// The blocks are read in the scratch slot, each field by its offset in the
// block's description (platform/vesa.h) as a constant: one instruction a field.
void QueryAdapter() {
  VbeControllerInfo(scratch.segment);  // the status is not examined
  SelectSource(scratch.segment);
  adapterInfo.signatureLength = 4;
  const uint32_t signature = Source32At<offsetof(VbeControllerBlock, signature)>(0);  // the four bytes as they lie
  __builtin_memcpy(adapterInfo.signature, &signature, sizeof signature);
  // The byte at the lower offset is the high half of version and revision.
  const uint16_t version = static_cast<uint16_t>(Source16At<offsetof(VbeControllerBlock, version)>(0));
  adapterInfo.version = static_cast<uint16_t>(version << 8 | version >> 8);
  adapterInfo.memoryMb = Source16At<offsetof(VbeControllerBlock, memoryBlocks)>(0) / 16;
  const uint16_t revision = static_cast<uint16_t>(Source16At<offsetof(VbeControllerBlock, oemRevision)>(0));
  adapterInfo.oemRevision = static_cast<uint16_t>(revision << 8 | revision >> 8);
}

void ProbeMode(uint16_t mode) {
  if (VbeModeInfo(mode, scratch.segment) != kVbeOk) return;
  SelectSource(scratch.segment);
  const uint8_t attributes = static_cast<uint8_t>(Source8At<offsetof(VbeModeBlock, attributes)>(0));
  const uint16_t width = static_cast<uint16_t>(Source16At<offsetof(VbeModeBlock, width)>(0));
  const uint16_t height = static_cast<uint16_t>(Source16At<offsetof(VbeModeBlock, height)>(0));
  const uint8_t bpp = static_cast<uint8_t>(Source8At<offsetof(VbeModeBlock, bitsPerPixel)>(0));
  if (!(attributes & kAttrSupported)) return;
  if (!(attributes & kAttrLinear)) return;
  if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return;
  if (width == 0 || height == 0) return;
  // A full table ignores further modes: the seed and 1025 probes could ask
  // for one entry more than it holds.
  if (modeTable.count >= kModeTableCapacity) return;
  ModeEntry& e = modeTable.entries[modeTable.count];
  e.modeNumber = mode;
  e.width = width;
  e.height = height;
  e.bitsPerPixel = bpp;
  ++modeTable.count;
}

void ScanModes() {
  modeTable.count = 1;
  modeTable.entries[0] = ModeEntry{kModeGraphics, kImageWidth, kImageHeight, 8};
  for (uint16_t mode = 0; mode <= kLastProbedMode; ++mode) ProbeMode(mode);
}
