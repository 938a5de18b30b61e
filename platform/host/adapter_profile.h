// Adapter profiles: what the simulated video BIOS answers to the VBE
// functions 4F00h (controller information) and 4F01h (mode information).
//
// A profile is either built in a test (MakeControllerBlock, MakeModeBlock,
// AddMode) or loaded from a card capture file, the dump that the capture tool
// takes of a real card under DOS.  The blocks, the attribute bits, the
// status values and the capture format are described in platform/vesa.h.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vesa.h"

namespace host {

using ModeBlock = std::array<uint8_t, sizeof(VbeModeBlock)>;

// The fields of a block as the BIOS wrote them.
VbeModeBlock Fields(const ModeBlock& block);
VbeControllerBlock Fields(const std::vector<uint8_t>& controllerBlock);  // zeros past its end

// The BIOS's answer to 4F01h for one mode number: AX, and the block it
// writes at ES:DI (none: the caller's block stays as it was).
struct ModeAnswer {
  uint16_t ax = kVbeFailed;
  bool hasBlock = false;
  ModeBlock block{};
};

struct AdapterProfile {
  // 4F00h: AX as the BIOS leaves it, and the block written at ES:DI (up to
  // 512 bytes; without one the caller's block stays as it was).
  uint16_t controllerAx = kVbeControllerInfo;  // AX left as it was: no VBE
  bool hasControllerBlock = false;
  std::vector<uint8_t> controllerBlock;

  // 4F01h: the answer for every mode number listed, `unlisted` for the rest.
  std::map<uint16_t, ModeAnswer> modes;
  ModeAnswer unlisted;

  const ModeAnswer& Answer(uint16_t mode) const;
};

// A controller block: the signature (its first 4 characters), the BCD
// version (0200h for VBE 2.0), the video memory in 64 KiB blocks and the BCD
// OEM software revision; the rest zero.
std::vector<uint8_t> MakeControllerBlock(std::string_view signature, uint16_t version, uint16_t memoryBlocks,
                                         uint16_t oemRevision);

// A mode block with these attributes, size and depth, the other fields
// filled as a VBE 2.0 BIOS would.
ModeBlock MakeModeBlock(uint16_t attributes, uint16_t width, uint16_t height, uint8_t bitsPerPixel);

// A card without VBE: 4F00h leaves AX = 4F00h and the block alone, 4F01h
// leaves AX = 4F01h and the block alone.
AdapterProfile NoVbeProfile();

// A VBE card with the given controller block and no modes yet (every mode
// number answers AX = 014Fh).
AdapterProfile VbeProfile(uint16_t version, uint16_t memoryBlocks, uint16_t oemRevision);

void AddMode(AdapterProfile& profile, uint16_t mode, const ModeBlock& block, uint16_t ax = kVbeOk);
void AddMode(AdapterProfile& profile, uint16_t mode, uint16_t width, uint16_t height, uint8_t bitsPerPixel,
             uint16_t attributes = kAttrUsable);

// The card the machine has at power-on: DOSBox's svga_s3 (VBE 2.0, 2 MiB,
// 39 modes with a linear frame buffer), as the capture tool recorded it.
AdapterProfile StandardProfile();

// ---- Card capture files ----

// Parses a capture; on failure returns false with a message in `error` and
// leaves `out` unchanged.
bool ParseCapture(const std::vector<uint8_t>& bytes, AdapterProfile& out, std::string& error);
// Reads a capture file; refuses a directory and anything longer than
// kCaptureMaxBytes without reading on.  Messages start with the path.
bool LoadCaptureFile(const std::string& path, AdapterProfile& out, std::string& error);

// The capture of a profile: modes 0..kLastProbedMode only; a listed block is written
// as it is, a controller block shorter than 512 bytes is padded with zeros.
std::vector<uint8_t> WriteCapture(const AdapterProfile& profile);
bool SaveCaptureFile(const std::string& path, const AdapterProfile& profile, std::string& error);

}  // namespace host
