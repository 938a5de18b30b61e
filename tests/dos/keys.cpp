// KEYS WORD... | KEYS @FILE: stores keys in the BIOS keyboard buffer (INT 16h
// AH=05h) for the next program to read.  A key is a 16-bit word in hex, scan
// code in the high byte and character in the low byte (Enter is 1C0D, Up is
// 4800); FILE holds such words little-endian, one after the other.  The
// buffer takes 15 keys.  Exit code 0 when every key was stored, 1 when the
// buffer refused one (the rest are not tried), 2 on a bad word or file.
#include "tools/dos/tool.h"

namespace {

constexpr uint16_t kMaxKeys = 64;
uint16_t keys[kMaxKeys];

bool Store(uint16_t key) {
  BiosRegs r;
  InitRegs(r);
  r.ah = 0x05;
  r.cx = key;
  IntCall(0x16, r, r);
  return r.al == 0;
}

}  // namespace

extern "C" void KeysMain() {
  const char* words[kMaxWords];
  const uint8_t n = CommandWords(words);
  uint16_t count = 0;
  if (n == 1 && words[0][0] == '@') {
    IoResult();
    const FileHandle f = FileOpenRead(words[0] + 1);
    if (IoResult() != 0) ExitProgram(2);
    count = FileRead(f, keys, sizeof keys) / 2;
    FileClose(f);
    if (IoResult() != 0) ExitProgram(2);
  } else {
    for (uint8_t i = 0; i < n; ++i)
      if (!ParseHex(words[i], keys[count++])) ExitProgram(2);
  }
  for (uint16_t i = 0; i < count; ++i)
    if (!Store(keys[i])) ExitProgram(1);
  ExitProgram(0);
}
