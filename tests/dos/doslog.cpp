// DOSLOG: a log of the DOS file calls a program makes, for finding out what
// a DOS answers.  DOSLOG stays resident and notes each file call (INT 21h
// AH = 36h, 3Ch..43h, 56h, 5Ah) with its registers in and out; DOSLOG FILE
// then writes the notes so far to FILE, one line a call:
//   "AX=3D02 BX=0000 CX=0000 -> AX=0005 BX=0000 CX=0000 DX=0110 CF=0"
// (CF=1: DOS reports a failure, AX its error code).  The writing of FILE is
// itself noted, after the lines are taken.  Exit code 1: no resident DOSLOG,
// or FILE could not be written.
#include "lib/text.h"
#include "tools/dos/tool.h"

extern "C" {
extern uint32_t dosLogOld;
extern uint16_t dosLogNext;
extern const char dosLogSignature[8];
extern uint8_t dosLogStart[];
void DosLogHandler();
}

namespace {

constexpr uint16_t kEntryBytes = 16;
constexpr uint16_t kResidentParagraphs = 0x1000;  // the whole 64 KiB block

uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

void Hex(Text& t, uint16_t v) {
  for (int shift = 12; shift >= 0; shift -= 4) TextAppendChar(t, "0123456789ABCDEF"[(v >> shift) & 15]);
}

char out[16 * 1024];

}  // namespace

extern "C" void DosLogMain() {
  const char* words[kMaxWords];
  const uint8_t n = CommandWords(words);
  BiosRegs r;
  InitRegs(r);
  r.ax = 0x3521;  // the INT 21h vector: ES:BX
  IntCall(0x21, r, r);
  if (n == 0) {
    dosLogOld = static_cast<uint32_t>(r.es) << 16 | r.bx;
    InitRegs(r);
    r.ax = 0x2521;
    r.dx = Near(reinterpret_cast<const void*>(&DosLogHandler));
    IntCall(0x21, r, r);
    InitRegs(r);
    r.ax = 0x3100;  // stay resident
    r.dx = kResidentParagraphs;
    IntCall(0x21, r, r);
  }
  const Segment resident = r.es;
  for (uint16_t i = 0; i < 8; ++i)
    if (FarPeek8(resident, Near(dosLogSignature) + i) != static_cast<uint8_t>(dosLogSignature[i])) ExitProgram(1);
  const uint16_t end = FarPeek16(resident, Near(&dosLogNext));
  uint16_t length = 0;
  for (uint16_t at = Near(dosLogStart); at < end && length + 80u < sizeof out; at += kEntryBytes) {
    static const char* const kNames[] = {"AX=", " BX=", " CX=", " -> AX=", " BX=", " CX=", " DX="};
    Text t;
    TextClear(t);
    for (uint16_t w = 0; w < 7; ++w) {
      TextAppend(t, TextView{kNames[w], static_cast<uint8_t>(w == 3 ? 7 : w == 0 ? 3 : 4)});
      Hex(t, FarPeek16(resident, static_cast<uint16_t>(at + 2 * w)));
    }
    TextAppend(t, Literal(" CF="));
    TextAppendChar(t, (FarPeek16(resident, static_cast<uint16_t>(at + 14)) & 1) ? '1' : '0');
    TextAppend(t, Literal("\r\n"));
    for (uint8_t i = 0; i < t.length; ++i) out[length++] = t.chars[i];
  }
  ExitProgram(WriteWholeFile(words[0], out, length) ? 0 : 1);
}
