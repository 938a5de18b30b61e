// VBEDUMP: captures what the card's VBE BIOS answers, for the host's
// simulated PC, into VBECAP.BIN in the current directory (the card capture
// format of platform/vesa.h).
//
// The block is a heap block, addressed as ES:DI = block:0000, and 4F00h gets
// it as it comes (no "VBE2" in front), as the programs call it.  Each call is
// made twice, the block first filled with 5Ah, then with A5h: a byte that
// differs from the fill after either call was written by the BIOS (a byte
// the BIOS wrote with the fill's own value differs after the other call).
// Bytes of a written block that the BIOS left alone are stored as 0.
//
// When the file is written it prints one line: its name, how many mode
// numbers the BIOS answered with AX = 004Fh and how many got a block.
//
// Exit code 0; 1 when the file cannot be written; 3 when the two calls
// disagree (AX, or a byte written with different values, or written only
// once); 4 when a mode call wrote beyond its 256 bytes.
#include "lib/text.h"
#include "platform/vesa.h"
#include "tools/dos/tool.h"
#include "vbe/adapter.h"

namespace {

constexpr uint16_t kControllerBytes = sizeof(VbeControllerBlock);
constexpr uint16_t kModeBytes = sizeof(VbeModeBlock);
constexpr uint16_t kBlockBytes = kControllerBytes;  // the larger of the two
constexpr uint8_t kFill[2] = {0x5a, 0xa5};

uint8_t seen[2][kBlockBytes];
uint8_t record[kCaptureAnswerBytes + kBlockBytes];
uint8_t status;  // the exit code
uint16_t answered, withBlock;  // mode numbers answered 004Fh, and written a block

// The call as the programs make it (vbe/adapter.cpp).
uint16_t Call(uint16_t function, uint16_t mode, Segment block) {
  return function == kVbeControllerInfo ? VbeControllerInfo(block) : VbeModeInfo(mode, block);
}

// One capture into `record`: AX, flag, and the `bytes` of the block when
// the BIOS wrote it.  Returns the record's length.
uint16_t Capture(uint16_t function, uint16_t mode, Segment block, uint16_t bytes) {
  uint16_t ax[2];
  for (uint8_t k = 0; k < 2; ++k) {
    FarFill32(block, 0x01010101u * kFill[k], kBlockBytes / 4);
    ax[k] = Call(function, mode, block);
    for (uint16_t i = 0; i < kBlockBytes; i += 4) {
      const uint32_t v = FarPeek32(block, i);
      for (uint8_t b = 0; b < 4; ++b) seen[k][i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
  if (ax[0] != ax[1]) status = 3;
  bool written = false;
  for (uint16_t i = 0; i < kBlockBytes; ++i) {
    const bool changed = seen[0][i] != kFill[0] || seen[1][i] != kFill[1];
    if (!changed) {
      record[kCaptureAnswerBytes + i] = 0;
      continue;
    }
    if (seen[0][i] != seen[1][i]) status = 3;
    if (i >= bytes) status = 4;
    record[kCaptureAnswerBytes + i] = seen[0][i];
    written = true;
  }
  record[0] = static_cast<uint8_t>(ax[0]);
  record[1] = static_cast<uint8_t>(ax[0] >> 8);
  record[2] = written ? 1 : 0;
  return written ? kCaptureAnswerBytes + bytes : kCaptureAnswerBytes;
}

}  // namespace

extern "C" void VbeDumpMain() {
  const Segment block = HeapAlloc(kBlockBytes);
  IoResult();
  const FileHandle f = FileCreate("VBECAP.BIN");
  if (IoResult() != 0) ExitProgram(1);
  FileWrite(f, kCaptureMagic, sizeof kCaptureMagic);
  uint16_t n = Capture(kVbeControllerInfo, 0, block, kControllerBytes);
  if (FileWrite(f, record, n) != n) ExitProgram(1);
  for (uint16_t mode = 0; mode <= kLastProbedMode; ++mode) {
    n = Capture(kVbeModeInfo, mode, block, kModeBytes);
    answered += (record[0] | record[1] << 8) == kVbeOk;
    withBlock += record[2];
    if (FileWrite(f, record, n) != n) ExitProgram(1);
  }
  FileClose(f);
  if (IoResult() != 0) ExitProgram(1);
  HeapFree(block, kBlockBytes);
  Text t;
  TextClear(t);
  TextAppend(t, Literal("VBECAP.BIN: "));
  TextAppendUnsigned(t, answered);
  TextAppend(t, Literal(" modes answered, "));
  TextAppendUnsigned(t, withBlock);
  TextAppend(t, Literal(" with a block"));
  ConWrite(t.chars, t.length);
  ConLine();
  ExitProgram(status);
}
