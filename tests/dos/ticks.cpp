// TICKS [/W] FILE: writes the BIOS tick count (0040h:006Ch, 18.2065 Hz, the
// timer interrupt's count since midnight) to FILE as one decimal line
// "COUNT" CR LF.  With /W it first waits for the count to change, so that the
// count written is the one that has just begun: run before a program, the
// emulated time from that moment on is then known to the tick's edge.
// Exit code 0 when the file was written, 1 when it could not be, 2 on a bad
// command line.  The burst measurement (bench/burst.py) runs it around
// MODESETU.COM.
#include "lib/text.h"
#include "tools/dos/tool.h"

namespace {

constexpr Segment kBiosData = 0x0040;
constexpr uint16_t kTickCounter = 0x006C;

uint32_t Ticks() { return FarPeek32(kBiosData, kTickCounter); }

bool IsWaitSwitch(const char* w) { return w[0] == '/' && (w[1] == 'W' || w[1] == 'w') && w[2] == 0; }

}  // namespace

extern "C" void TicksMain() {
  const char* words[kMaxWords];
  const uint8_t n = CommandWords(words);
  const bool wait = n == 2 && IsWaitSwitch(words[0]);
  if (n != 1 && !wait) ExitProgram(2);
  const char* file = words[n - 1];

  uint32_t count = Ticks();
  if (wait) {
    const uint32_t edge = count;
    while ((count = Ticks()) == edge) {
    }
  }
  Text t;
  TextClear(t);
  TextAppendUnsigned(t, count);
  TextAppend(t, Literal("\r\n"));
  ExitProgram(WriteWholeFile(file, t.chars, t.length) ? 0 : 1);
}
