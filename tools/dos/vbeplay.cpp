// VBEPLAY FILE: the card of a capture (VBECAP.BIN as VBEDUMP.COM writes it)
// replayed as the VBE BIOS, so that a program asks the captured card and
// not the machine's: VBEPLAY stays resident and answers INT 10h AX = 4F00h
// and AX = 4F01h (CX = 0..1024) as the capture says the card answered (the
// AX, and the block copied to ES:DI when the card wrote one); every other
// call, the mode sets included, goes to the machine's BIOS.  The capture is
// kept whole in a DOS memory block beside the resident program (up to
// 260 KB).  A file that cannot be read or is no capture is refused in one
// line, exit code 1, and nothing stays resident; no file named: exit code 2.
#include "lib/text.h"
#include "platform/vesa.h"
#include "tools/dos/tool.h"

namespace {

struct Answer {
  uint16_t ax;
  uint16_t offset;  // where the block lies, 0 bytes: the card wrote none
  uint16_t segment;
  uint16_t bytes;
};

constexpr uint16_t kAnswers = kLastProbedMode + 2;  // the controller's, then modes 0..1024
constexpr uint16_t kChunk = 0x8000;

uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

Segment capture;  // the file, whole, from offset 0

uint8_t Byte(uint32_t at) { return FarPeek8(static_cast<Segment>(capture + (at >> 4)), at & 15); }

[[noreturn]] void Refuse(const char* name, TextView why) {
  Text t;
  TextClear(t);
  TextAppend(t, Literal("VBEPLAY: "));
  for (const char* c = name; *c && t.length < 60; ++c) TextAppendChar(t, *c);
  TextAppend(t, Literal(": "));
  TextAppend(t, why);
  ConWrite(t.chars, t.length);
  ConLine();
  ExitProgram(1);
}

}  // namespace

extern "C" {
Answer vbePlayTable[kAnswers];
uint32_t vbePlayOld;
void VbePlayHandler();
extern char __bss_end[];
}

extern "C" void VbePlayMain() {
  const char* words[kMaxWords];
  if (CommandWords(words) != 1) {
    static const char kUsage[] = "usage: VBEPLAY FILE (a VBECAP.BIN of VBEDUMP.COM)";
    ConWrite(kUsage, sizeof kUsage - 1);
    ConLine();
    ExitProgram(2);
  }
  const char* name = words[0];
  IoResult();
  const FileHandle f = FileOpenRead(name);
  if (IoResult() != 0) Refuse(name, Literal("cannot be opened"));
  const int32_t size = FileSize(f);
  if (size < static_cast<int32_t>(sizeof kCaptureMagic) || size > static_cast<int32_t>(kCaptureMaxBytes))
    Refuse(name, Literal("not a capture (its length)"));

  BiosRegs r;
  InitRegs(r);
  r.ah = 0x48;  // allocate the block for the whole file
  r.bx = static_cast<uint16_t>((size + 15) >> 4);
  IntCall(0x21, r, r);
  if (r.eflags & kCarryFlag) Refuse(name, Literal("does not fit in memory"));
  capture = r.ax;
  for (int32_t at = 0; at < size; at += kChunk) {
    const uint16_t want = size - at < kChunk ? static_cast<uint16_t>(size - at) : kChunk;
    if (FileReadFar(f, static_cast<Segment>(capture + (at >> 4)), want) != want)
      Refuse(name, Literal("cannot be read"));
  }
  FileClose(f);

  // The answers, each found where the file's order puts it.
  for (uint16_t i = 0; i < sizeof kCaptureMagic; ++i)
    if (Byte(i) != static_cast<uint8_t>(kCaptureMagic[i])) Refuse(name, Literal("not a capture (no VBECAP1)"));
  uint32_t at = sizeof kCaptureMagic;
  for (uint16_t i = 0; i < kAnswers; ++i) {
    if (at + kCaptureAnswerBytes > static_cast<uint32_t>(size)) Refuse(name, Literal("ends inside an answer"));
    Answer& a = vbePlayTable[i];
    a.ax = static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8);
    const uint8_t flag = Byte(at + 2);
    at += kCaptureAnswerBytes;
    a.bytes = 0;
    if (flag > 1) Refuse(name, Literal("a flag that is neither 0 nor 1"));
    if (flag == 1) {
      a.bytes = i == 0 ? sizeof(VbeControllerBlock) : sizeof(VbeModeBlock);
      a.segment = static_cast<Segment>(capture + (at >> 4));
      a.offset = at & 15;
      at += a.bytes;
    }
  }
  if (at != static_cast<uint32_t>(size)) Refuse(name, Literal("ends inside a block, or goes on after the last mode"));

  InitRegs(r);
  r.ax = 0x3510;  // the INT 10h vector: ES:BX
  IntCall(0x21, r, r);
  vbePlayOld = static_cast<uint32_t>(r.es) << 16 | r.bx;
  InitRegs(r);
  r.ax = 0x2510;
  r.dx = Near(reinterpret_cast<const void*>(&VbePlayHandler));
  IntCall(0x21, r, r);
  static const char kDone[] = "VBEPLAY: the card of the capture answers the VBE calls now";
  ConWrite(kDone, sizeof kDone - 1);
  ConLine();
  InitRegs(r);
  r.ax = 0x3100;  // stay resident: the program up to the end of its data (the capture's block stays too)
  r.dx = static_cast<uint16_t>((Near(__bss_end) + 15u) >> 4);
  IntCall(0x21, r, r);
  ExitProgram(1);
}
