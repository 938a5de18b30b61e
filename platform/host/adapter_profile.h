// Adapter profiles: what the simulated video BIOS answers to the VBE
// functions 4F00h (controller information) and 4F01h (mode information).
//
// A profile is either built in a test (MakeControllerBlock, MakeModeBlock,
// AddMode) or loaded from a card capture file, the dump that the capture tool
// takes of a real card under DOS:
//
//   "VBECAP1\0"                          8 bytes
//   AX after 4F00h                       uint16 little-endian
//   flag                                 uint8: 1 = a 512-byte block follows, 0 = the BIOS left it alone
//   [controller block]                   512 bytes when flag is 1
//   then for each mode number 0..1024, in order:
//     AX after 4F01h                     uint16 little-endian
//     flag                               uint8: 1 = a 256-byte block follows, 0 = block left alone
//     [mode block]                       256 bytes when flag is 1
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using ModeBlock = std::array<uint8_t, 256>;

// The BIOS's answer to 4F01h for one mode number: AX, and the block it
// writes at ES:DI (none: the caller's block stays as it was).
struct ModeAnswer {
  uint16_t ax = 0x014F;  // AL = 4Fh (function supported), AH = 01h (failed)
  bool hasBlock = false;
  ModeBlock block{};
};

struct AdapterProfile {
  // 4F00h: AX as the BIOS leaves it, and the block written at ES:DI (up to
  // 512 bytes; without one the caller's block stays as it was).
  uint16_t controllerAx = 0x4F00;
  bool hasControllerBlock = false;
  std::vector<uint8_t> controllerBlock;

  // 4F01h: the answer for every mode number listed, `unlisted` for the rest.
  std::map<uint16_t, ModeAnswer> modes;
  ModeAnswer unlisted;

  const ModeAnswer& Answer(uint16_t mode) const;
};

// Mode attribute bits.
constexpr uint16_t kAttrSupported = 0x01;
constexpr uint16_t kAttrColour = 0x08;
constexpr uint16_t kAttrGraphics = 0x10;
constexpr uint16_t kAttrLinear = 0x80;
constexpr uint16_t kAttrUsable = kAttrSupported | 0x02 | kAttrColour | kAttrGraphics | kAttrLinear;  // 9Bh

constexpr uint16_t kVbeOk = 0x004F;

// A controller block: signature (4 bytes), the BCD version word (0200h for
// VBE 2.0: minor byte at offset 4, major at 5), video memory in 64 KiB
// blocks (offset 18) and the BCD OEM software revision word (offset 20).
std::vector<uint8_t> MakeControllerBlock(std::string_view signature, uint16_t version, uint16_t memoryBlocks,
                                         uint16_t oemRevision);

// A mode block: attributes (offset 0), width (18), height (20), bits per
// pixel (25), with the other fields filled as a VBE 2.0 BIOS would.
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

constexpr uint16_t kCaptureLastMode = 1024;
// The longest capture: the magic, a controller answer with its block, and
// every mode's answer with its block.
constexpr size_t kCaptureMaxBytes = 8 + (3 + 512) + (kCaptureLastMode + 1) * (3 + 256);

// Parses a capture; on failure returns false with a message in `error` and
// leaves `out` unchanged.
bool ParseCapture(const std::vector<uint8_t>& bytes, AdapterProfile& out, std::string& error);
// Reads a capture file; refuses a directory and anything longer than
// kCaptureMaxBytes without reading on.  Messages start with the path.
bool LoadCaptureFile(const std::string& path, AdapterProfile& out, std::string& error);

// The capture of a profile: modes 0..1024 only; a listed block is written
// as it is, a controller block shorter than 512 bytes is padded with zeros.
std::vector<uint8_t> WriteCapture(const AdapterProfile& profile);
bool SaveCaptureFile(const std::string& path, const AdapterProfile& profile, std::string& error);

}  // namespace host
