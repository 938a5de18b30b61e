#include "vbe/vbe.h"

#include "gfx/screen.h"
#include "vbe/adapter.h"

AdapterInfo adapterInfo;
ModeTable modeTable;

namespace {

// Controller information block.
constexpr uint16_t kInfoSignature = 0;
constexpr uint16_t kInfoVersionMinor = 4;
constexpr uint16_t kInfoVersionMajor = 5;
constexpr uint16_t kInfoMemoryBlocks = 18;  // 64 KB blocks
constexpr uint16_t kInfoOemRevision = 20;

// Mode information block.
constexpr uint16_t kModeAttributes = 0;
constexpr uint16_t kModeWidth = 18;
constexpr uint16_t kModeHeight = 20;
constexpr uint16_t kModeBitsPerPixel = 25;
constexpr uint8_t kAttrSupported = 0x01;
constexpr uint8_t kAttrLinearFrameBuffer = 0x80;

uint8_t Byte(uint16_t off) { return FarPeek8(scratch.segment, off); }

}  // namespace

void QueryAdapter() {
  VbeControllerInfo(scratch.segment);  // the status is not examined
  adapterInfo.signatureLength = 4;
  for (uint16_t i = 0; i < 4; ++i) adapterInfo.signature[i] = static_cast<char>(Byte(kInfoSignature + i));
  adapterInfo.version = static_cast<uint16_t>(Byte(kInfoVersionMinor) << 8 | Byte(kInfoVersionMajor));
  adapterInfo.memoryMb = FarPeek16(scratch.segment, kInfoMemoryBlocks) / 16;
  adapterInfo.oemRevision = static_cast<uint16_t>(Byte(kInfoOemRevision) << 8 | Byte(kInfoOemRevision + 1));
}

void ProbeMode(uint16_t mode) {
  if (VbeModeInfo(mode, scratch.segment) != kVbeOk) return;
  const uint8_t attributes = Byte(kModeAttributes);
  const uint16_t width = FarPeek16(scratch.segment, kModeWidth);
  const uint16_t height = FarPeek16(scratch.segment, kModeHeight);
  const uint8_t bpp = Byte(kModeBitsPerPixel);
  if (!(attributes & kAttrSupported)) return;
  if (!(attributes & kAttrLinearFrameBuffer)) return;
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
  modeTable.entries[0] = ModeEntry{0x13, 320, 200, 8};
  for (uint16_t mode = 0; mode <= kLastProbedMode; ++mode) ProbeMode(mode);
}
