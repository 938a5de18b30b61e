// EXITCODE FILE: writes how the program that ran just before ended (INT 21h
// AH=4Dh, which answers until the next program runs) to FILE as one text
// line "CODE TYPE" CR LF: the exit code and the termination type (0 normal,
// 1 Ctrl-C, 2 critical error, 3 stayed resident), both in decimal.
#include "lib/text.h"
#include "tools/dos/tool.h"

extern "C" void ExitCodeMain() {
  BiosRegs r;
  InitRegs(r);
  r.ah = 0x4d;
  IntCall(0x21, r, r);
  const uint8_t code = r.al, type = r.ah;

  const char* words[kMaxWords];
  if (CommandWords(words) != 1) ExitProgram(2);
  Text t;
  TextClear(t);
  TextAppendUnsigned(t, code);
  TextAppendChar(t, ' ');
  TextAppendUnsigned(t, type);
  TextAppend(t, Literal("\r\n"));
  ExitProgram(WriteWholeFile(words[0], t.chars, t.length) ? 0 : 1);
}
