// FPUSET [CW | NONE]: leaves the coprocessor as a BIOS or an earlier program
// may leave it for the program that runs next, for the tests of the
// programs' own coprocessor set-up.
//   FPUSET CW    the control word CW (hexadecimal), over FNINIT's state:
//                0040 is the processor's reset state (every exception
//                unmasked), 0C7F rounds toward zero at 24-bit precision
//   FPUSET NONE  CR0.EM set and MP clear, as the BIOS of a 386 without a 387
//                leaves them: every coprocessor instruction traps to INT 07h
//   FPUSET       shows the control word as it is (FNSTCW, which never
//                waits) and CR0's low word: "CW 037F CR0 0010"
// Exit code 0, 2 on a bad command line.
#include "lib/text.h"
#include "tools/dos/tool.h"

namespace {

void AppendHex(Text& t, uint16_t v) {
  for (int8_t shift = 12; shift >= 0; shift -= 4) TextAppendChar(t, "0123456789ABCDEF"[(v >> shift) & 15]);
}

}  // namespace

extern "C" void FpuSetMain() {
  const char* words[kMaxWords];
  const uint8_t count = CommandWords(words);
  uint16_t cw;
  if (count == 0) {
    uint16_t msw;
    asm volatile("fnstcw %0" : "=m"(cw));
    asm volatile("smsw %0" : "=r"(msw));
    Text t;
    TextClear(t);
    TextAppend(t, Literal("CW "));
    AppendHex(t, cw);
    TextAppend(t, Literal(" CR0 "));
    AppendHex(t, msw);
    ConWrite(t.chars, t.length);
    ConLine();
  } else if (count == 1 && (words[0][0] | 0x20) == 'n' && (words[0][1] | 0x20) == 'o' && (words[0][2] | 0x20) == 'n' &&
             (words[0][3] | 0x20) == 'e' && !words[0][4]) {
    uint16_t msw;  // CR0's low word; LMSW changes only its low four bits
    asm volatile("smsw %0" : "=r"(msw));
    msw = static_cast<uint16_t>((msw | 4) & ~2u);  // EM set, MP clear
    asm volatile("lmsw %0" : : "r"(msw));
  } else if (count == 1 && ParseHex(words[0], cw)) {
    asm volatile("fninit\n\tfldcw %0" : : "m"(cw));
  } else {
    ExitProgram(2);
  }
  ExitProgram(0);
}
