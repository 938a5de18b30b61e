// What the VBE BIOS reports: the controller information and the table of
// usable modes (linear frame buffer, 8/15/16/24/32 bits per pixel).
#pragma once

#include <stdint.h>

#include "platform/vesa.h"

struct AdapterInfo {
  uint8_t signatureLength;  // always 4
  char signature[4];
  uint16_t version;      // byte 4 * 256 + byte 5: VBE 2.0 gives 2, VBE 1.2 gives 513
  int32_t memoryMb;      // whole megabytes of video memory
  uint16_t oemRevision;  // byte 20 * 256 + byte 21
};

struct ModeEntry {
  int32_t modeNumber;
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
};

constexpr uint16_t kModeTableCapacity = kLastProbedMode + 1;

struct ModeTable {
  ModeEntry entries[kModeTableCapacity];
  uint16_t count;
};

extern AdapterInfo adapterInfo;
extern ModeTable modeTable;

void QueryAdapter();
void ProbeMode(uint16_t mode);
void ScanModes();
