// Adapter profiles: builders for the synthetic cards of the tests, and the
// reader and writer of card capture files (format in platform/vesa.h).
#include "adapter_profile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "internal.h"
#include "platform/vga.h"
#include "whole_file.h"

namespace host {

namespace {

// Moves a card's VBE answers between packed BIOS blocks, an AdapterProfile in memory and the flat
// byte stream of a capture. ParseCapture pulls the stream through one Reader, the controller
// answer first and then the modes in ascending order. WriteCapture emits the same sequence; the
// records carry no mode number, so both loops must keep the same order and bounds. The builders
// fill the same structures directly, while StandardProfile gets its card by parsing a built-in
// capture.
constexpr size_t kControllerBytes = sizeof(VbeControllerBlock);

// Reads the capture front to back, remembering where it stopped.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t Offset() const { return pos_; }
  // Compares against the bytes left rather than adding to pos_, which never passes the end, so the
  // subtraction cannot wrap. A failed call moves nothing, and Offset() then still tells where the
  // missing piece should have begun.
  bool Take(size_t n, const uint8_t*& p) {
    if (bytes_.size() - pos_ < n) return false;
    p = bytes_.data() + pos_;
    pos_ += n;
    return true;
  }

 private:
  // Held by reference, so the vector must outlive the reader and keep its size while pointers from
  // Take are in use.
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// AX, flag and optional block of one answer; `what` names it in messages.
bool ReadAnswer(Reader& in, size_t blockBytes, const std::string& what, uint16_t& ax, bool& hasBlock, uint8_t* block,
                std::string& error) {
  const uint8_t* p;
  if (!in.Take(kCaptureAnswerBytes, p)) {
    error = "capture file is truncated at offset " + std::to_string(in.Offset()) + " (AX and flag of " + what + ")";
    return false;
  }
  // Low byte first: the bytes 4F 01 give AX = 014Fh.
  ax = static_cast<uint16_t>(p[0] | (p[1] << 8));
  if (p[2] > 1) {
    // Take has already passed the flag, the last byte of the answer's head, hence the step back by
    // one.
    error = "capture file has flag value " + std::to_string(p[2]) + " at offset " + std::to_string(in.Offset() - 1) +
            " (" + what + "); only 0 and 1 are valid";
    return false;
  }
  hasBlock = p[2] == 1;
  // The caller's block stays unwritten here, so it may be read only when hasBlock is true.
  if (!hasBlock) return true;
  if (!in.Take(blockBytes, p)) {
    error = "capture file is truncated at offset " + std::to_string(in.Offset()) + " (" + std::to_string(blockBytes) +
            "-byte block of " + what + ")";
    return false;
  }
  std::copy(p, p + blockBytes, block);
  return true;
}

}  // namespace

const ModeAnswer& AdapterProfile::Answer(uint16_t mode) const {
  const auto it = modes.find(mode);
  return it == modes.end() ? unlisted : it->second;
}

VbeModeBlock Fields(const ModeBlock& block) {
  VbeModeBlock m;
  // Copied rather than cast, because a byte array need not have the alignment of the structure.
  std::memcpy(&m, block.data(), sizeof m);
  return m;
}

VbeControllerBlock Fields(const std::vector<uint8_t>& controllerBlock) {
  VbeControllerBlock c{};
  std::memcpy(&c, controllerBlock.data(), std::min(controllerBlock.size(), sizeof c));
  return c;
}

std::vector<uint8_t> MakeControllerBlock(std::string_view signature, uint16_t version, uint16_t memoryBlocks,
                                         uint16_t oemRevision) {
  VbeControllerBlock c{};
  // A signature under 4 characters leaves zero bytes behind it, a longer one is cut; no terminator
  // is stored.
  std::memcpy(c.signature, signature.data(), std::min(signature.size(), sizeof c.signature));
  c.version = version;
  c.memoryBlocks = memoryBlocks;
  c.oemRevision = oemRevision;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
  return std::vector<uint8_t>(bytes, bytes + sizeof c);
}

ModeBlock MakeModeBlock(uint16_t attributes, uint16_t width, uint16_t height, uint8_t bitsPerPixel) {
  VbeModeBlock m{};
  const bool graphics = (attributes & kAttrGraphics) != 0;
  // Rounded up to whole bytes: 15 bits give 22 / 8 = 2, 24 bits give 31 / 8 = 3.
  const unsigned bytesPerPixel = (bitsPerPixel + 7) / 8;
  m.attributes = attributes;
  m.windowA = 0x07;  // exists, readable, writable
  m.granularity = 64;
  m.windowSize = 64;
  m.segmentA = kVgaMemory;
  m.bytesPerLine = static_cast<uint16_t>(width * bytesPerPixel);
  // Text rows take two bytes per cell, so 80 columns give 160. Planar rows hold eight pixels per
  // byte in each plane, so 640 pixels give 80.
  if (!graphics)
    m.bytesPerLine = static_cast<uint16_t>(width * 2);
  else if (bitsPerPixel == 4)
    m.bytesPerLine = static_cast<uint16_t>(width / 8);
  m.width = width;
  m.height = height;
  m.charWidth = 8;
  m.charHeight = 16;
  m.planes = bitsPerPixel == 4 && graphics ? 4 : 1;
  m.bitsPerPixel = bitsPerPixel;
  m.banks = 1;
  // Text is tested first, so a text mode with 4 bits per pixel gets model 0 and, above, a single
  // plane.
  m.memoryModel = !graphics ? 0 : bitsPerPixel == 4 ? 3 : bitsPerPixel == 8 ? 4 : 6;  // text, planar, packed, direct
  m.reserved1 = 1;
  struct Field {
    uint8_t size, position;
  };
  // In the order red, green, blue, reserved; position is the lowest bit of the field. At 15 bits,
  // red {5, 10} covers bits 10 to 14 and the reserved bit is 15. Depths without a case keep all
  // zeros.
  Field f[4] = {};
  switch (bitsPerPixel) {
    case 15:
      f[0] = {5, 10};
      f[1] = {5, 5};
      f[2] = {5, 0};
      f[3] = {1, 15};
      break;
    case 16:
      f[0] = {5, 11};
      f[1] = {6, 5};
      f[2] = {5, 0};
      break;
    case 24:
      f[0] = {8, 16};
      f[1] = {8, 8};
      f[2] = {8, 0};
      break;
    case 32:
      f[0] = {8, 16};
      f[1] = {8, 8};
      f[2] = {8, 0};
      f[3] = {8, 24};
      break;
    default: break;
  }
  m.redSize = f[0].size, m.redPosition = f[0].position;
  m.greenSize = f[1].size, m.greenPosition = f[1].position;
  m.blueSize = f[2].size, m.bluePosition = f[2].position;
  m.reservedSize = f[3].size, m.reservedPosition = f[3].position;
  if (attributes & kAttrLinear) m.framebuffer = 0xE0000000u;
  ModeBlock b;
  std::memcpy(b.data(), &m, sizeof m);
  return b;
}

AdapterProfile NoVbeProfile() {
  AdapterProfile p;
  p.controllerAx = kVbeControllerInfo;
  p.hasControllerBlock = false;
  p.unlisted.ax = kVbeModeInfo;
  p.unlisted.hasBlock = false;
  return p;
}

// Leaves `unlisted` at the ModeAnswer defaults, which is what makes modes not yet added fail.
AdapterProfile VbeProfile(uint16_t version, uint16_t memoryBlocks, uint16_t oemRevision) {
  AdapterProfile p;
  p.controllerAx = kVbeOk;
  p.hasControllerBlock = true;
  p.controllerBlock = MakeControllerBlock("VESA", version, memoryBlocks, oemRevision);
  return p;
}

void AddMode(AdapterProfile& profile, uint16_t mode, const ModeBlock& block, uint16_t ax) {
  ModeAnswer a;
  a.ax = ax;
  a.hasBlock = true;
  a.block = block;
  // A second call for the same mode number replaces the earlier answer.
  profile.modes[mode] = a;
}

void AddMode(AdapterProfile& profile, uint16_t mode, uint16_t width, uint16_t height, uint8_t bitsPerPixel,
             uint16_t attributes) {
  AddMode(profile, mode, MakeModeBlock(attributes, width, height, bitsPerPixel));
}

// A const at namespace scope is local to its source file by default; extern makes these names
// refer to the definitions elsewhere.
extern const uint8_t kPowerOnCapture[];
extern const size_t kPowerOnCaptureBytes;

AdapterProfile StandardProfile() {
  // Parsed once, on the first call; if that throws, the next call tries again. Callers get a copy,
  // so changing one profile does not affect the next.
  static const AdapterProfile card = [] {
    AdapterProfile p;
    std::string error;
    if (!ParseCapture(std::vector<uint8_t>(kPowerOnCapture, kPowerOnCapture + kPowerOnCaptureBytes), p, error))
      throw std::logic_error("the built-in capture does not parse: " + error);
    return p;
  }();
  return card;
}

bool ParseCapture(const std::vector<uint8_t>& bytes, AdapterProfile& out, std::string& error) {
  Reader in(bytes);
  const uint8_t* p;
  // The length test comes first, so p is not read when the magic is cut short.
  if (!in.Take(sizeof kCaptureMagic, p) ||
      !std::equal(p, p + sizeof kCaptureMagic, reinterpret_cast<const uint8_t*>(kCaptureMagic))) {
    error = bytes.size() < sizeof kCaptureMagic
                ? "capture file is too short for its 8-byte magic (" + std::to_string(bytes.size()) + " bytes)"
                : "capture file does not start with the magic \"VBECAP1\\0\"";
    return false;
  }
  // Filled apart from `out`, which is assigned only after the last check has passed.
  AdapterProfile profile;
  uint8_t controller[kControllerBytes];
  if (!ReadAnswer(in, kControllerBytes, "function 4F00h", profile.controllerAx, profile.hasControllerBlock, controller,
                  error))
    return false;
  if (profile.hasControllerBlock) profile.controllerBlock.assign(controller, controller + kControllerBytes);
  for (unsigned mode = 0; mode <= kLastProbedMode; ++mode) {
    ModeAnswer a;
    if (!ReadAnswer(in, a.block.size(), "mode " + internal::Hex(mode, 4) + "h", a.ax, a.hasBlock, a.block.data(),
                    error))
      return false;
    // Failed modes are stored too, so `unlisted` answers only for numbers above kLastProbedMode.
    profile.modes[static_cast<uint16_t>(mode)] = a;
  }
  // Leftover bytes are refused, since they mean the file does not have the expected layout.
  if (in.Offset() != bytes.size()) {
    error = "capture file has " + std::to_string(bytes.size() - in.Offset()) + " unexpected bytes after mode " +
            internal::Hex(kLastProbedMode, 4) + "h (offset " + std::to_string(in.Offset()) + ")";
    return false;
  }
  out = std::move(profile);
  return true;
}

bool LoadCaptureFile(const std::string& path, AdapterProfile& out, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, "capture file", kCaptureMaxBytes, bytes, error)) return false;
  if (!ParseCapture(bytes, out, error)) {
    // ParseCapture sees only bytes, so the path is put in front here.
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::vector<uint8_t> WriteCapture(const AdapterProfile& profile) {
  std::vector<uint8_t> b(kCaptureMagic, kCaptureMagic + sizeof kCaptureMagic);
  // `have` is what the profile holds, `size` the fixed length the reader expects. With 256 of 512
  // bytes, 256 zeros follow; anything beyond `size` is dropped.
  auto answer = [&b](uint16_t ax, bool hasBlock, const uint8_t* block, size_t have, size_t size) {
    b.push_back(static_cast<uint8_t>(ax));
    b.push_back(static_cast<uint8_t>(ax >> 8));
    b.push_back(hasBlock ? 1 : 0);
    if (!hasBlock) return;
    const size_t n = std::min(have, size);
    b.insert(b.end(), block, block + n);
    b.insert(b.end(), size - n, 0);
  };
  answer(profile.controllerAx, profile.hasControllerBlock, profile.controllerBlock.data(),
         profile.controllerBlock.size(), kControllerBytes);
  for (unsigned mode = 0; mode <= kLastProbedMode; ++mode) {
    // Modes missing from the map are written with the `unlisted` answer, so after reading back
    // they are listed explicitly.
    const ModeAnswer& a = profile.Answer(static_cast<uint16_t>(mode));
    answer(a.ax, a.hasBlock, a.block.data(), a.block.size(), a.block.size());
  }
  return b;
}

bool SaveCaptureFile(const std::string& path, const AdapterProfile& profile, std::string& error) {
  const std::vector<uint8_t> bytes = WriteCapture(profile);
  // Binary mode keeps 0Ah bytes in the blocks from being expanded on hosts that translate line
  // ends.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    error = "cannot write capture file " + path;
    return false;
  }
  return true;
}

}  // namespace host
