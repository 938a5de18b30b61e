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
// The capture is written as VBECAP.$$$ and, once DOS has stored all of it
// within the free space it reported,
// takes the place of an older VBECAP.BIN (deleted, then the new file
// renamed), so that a full or write-protected disk never leaves a cut
// capture behind: on any failure VBECAP.$$$ is deleted and an older
// VBECAP.BIN stays as it was, a whole capture still.  What the disk holds
// is checked at the end (DOS's buffers written out and dropped first), as
// a DOS told to ignore a write error reports the write done.
//
// When the file is written it prints one line: its name, how many mode
// numbers the BIOS answered with AX = 004Fh and how many got a block;
// otherwise one line that says why not, and whether an older VBECAP.BIN
// is still there.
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
uint8_t status;                // the exit code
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

constexpr char kCapture[] = "VBECAP.BIN";
constexpr char kPartial[] = "VBECAP.$$$";  // the capture while it is written
constexpr uint16_t kDosWriteProtected = 19;
constexpr uint16_t kDosDiskFull = 39;
constexpr uint16_t kDiskFull = 0xffff;  // a write that stored fewer bytes, without an error

// The error of the last file call, 0 for none.  DOS's extended error (INT
// 21h AH=59h) names it: after a disk error whose prompt was answered Fail,
// the plain code says little (FreeDOS gives 5, access denied).
uint16_t TakeError() {
  if (IoResult() == 0) return 0;
  BiosRegs r;
  InitRegs(r);
  r.ah = 0x59;
  IntCall(0x21, r, r);
  return r.ax;
}

bool olderCapture;  // a VBECAP.BIN was there at the start
uint32_t stored;    // bytes of the capture DOS took
uint32_t room;      // the free space DOS reported once VBECAP.$$$ was made

// One line, of at most 80 columns: why VBECAP.BIN was not written (`what`,
// or the DOS error `error`: its name, or its number and the `step` it
// failed at), and whether an older one is still there; exit code 1.
[[noreturn]] void Fail(TextView what, uint16_t error = 0, TextView step = Literal("")) {
  Text t;
  TextClear(t);
  TextAppend(t, Literal("VBECAP.BIN not written: "));
  TextAppend(t, what);
  if (error == kDiskFull || error == kDosDiskFull) {
    TextAppend(t, Literal("the disk is full"));
  } else if (error == kDosWriteProtected) {
    TextAppend(t, Literal("the disk is write-protected"));
  } else if (error == kDosAccessDenied) {
    TextAppend(t, Literal("access denied"));
  } else if (error != 0) {
    TextAppend(t, Literal("DOS error "));
    TextAppendUnsigned(t, error);
    TextAppend(t, step);
  }
  if (olderCapture) {
    FileAttributes(kCapture);
    if (IoResult() == 0) TextAppend(t, Literal("; the older one is kept"));
  }
  ConWrite(t.chars, t.length);
  ConLine();
  ExitProgram(1);
}

// The partial capture closed and deleted, then Fail.
[[noreturn]] void Abandon(FileHandle f, uint16_t error) {
  FileClose(f);
  FileDelete(kPartial);
  IoResult();
  Fail(Literal(""), error);
}

// A write beyond the free space DOS reported is not asked for: some DOSes
// (DOSBox's FAT driver) report it done and store it elsewhere.  Free bytes
// at least the file's size mean free clusters enough for it.
void Store(FileHandle f, const void* data, uint16_t count) {
  if (stored + count > room) Abandon(f, kDiskFull);
  const uint16_t n = FileWrite(f, data, count);
  const uint16_t error = TakeError();
  if (error != 0 || n != count) Abandon(f, error != 0 ? error : kDiskFull);
  stored += n;
}

}  // namespace

extern "C" void VbeDumpMain() {
  IoResult();
  const uint16_t attributes = FileAttributes(kCapture);
  olderCapture = IoResult() == 0;
  if (olderCapture && (attributes & kAttrDirectory)) Fail(Literal("VBECAP.BIN is a directory"));
  if (olderCapture && (attributes & kAttrReadOnly)) Fail(Literal("VBECAP.BIN is read-only"));
  const Segment block = HeapAlloc(kBlockBytes);
  const FileHandle f = FileCreate(kPartial);
  if (const uint16_t error = TakeError()) Fail(Literal(""), error, Literal(" creating VBECAP.$$$"));
  room = DiskFreeBytes();
  Store(f, kCaptureMagic, sizeof kCaptureMagic);
  Store(f, record, Capture(kVbeControllerInfo, 0, block, kControllerBytes));
  for (uint16_t mode = 0; mode <= kLastProbedMode; ++mode) {
    const uint16_t n = Capture(kVbeModeInfo, mode, block, kModeBytes);
    answered += (record[0] | record[1] << 8) == kVbeOk;
    withBlock += record[2];
    Store(f, record, n);
  }
  FileClose(f);
  if (const uint16_t error = TakeError()) Abandon(f, error);
  HeapFree(block, kBlockBytes);

  // The whole capture is on the disk: it replaces the older one.
  if (olderCapture) {
    FileDelete(kCapture);
    if (const uint16_t error = TakeError()) Abandon(f, error);
  }
  FileRename(kPartial, kCapture);
  if (const uint16_t error = TakeError()) Fail(Literal("VBECAP.$$$ holds it, "), error, Literal(" renaming it"));
  DiskReset();
  const FileHandle check = FileOpenRead(kCapture);
  const int32_t size = IoResult() == 0 ? FileSize(check) : -1;
  FileClose(check);
  if (IoResult() != 0 || size != static_cast<int32_t>(stored)) {
    // What is there is a cut capture, or, where DOS only pretended to
    // write (a write error ignored), the older one, which the delete
    // cannot touch either.
    FileDelete(kCapture);
    FileDelete(kPartial);
    DiskReset();  // so that Fail finds what the disk holds
    IoResult();
    Fail(Literal("the disk did not take the writes"));
  }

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
