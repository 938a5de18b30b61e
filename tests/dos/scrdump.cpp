// SCRDUMP FILE [STATE]: copies the 80x25 colour text screen (B800h:0000,
// 4000 bytes, character then attribute for each cell, row by row) to FILE.
// STATE, when named, gets four bytes: the video mode and the number of
// columns (INT 10h AH=0Fh), the cursor row and column on page 0.
#include "tools/dos/tool.h"

namespace {
constexpr Segment kTextScreen = 0xB800;
constexpr uint16_t kScreenBytes = 80 * 25 * 2;
uint32_t screen[kScreenBytes / 4];
}  // namespace

extern "C" void ScreenDumpMain() {
  const char* words[kMaxWords];
  const uint8_t n = CommandWords(words);
  if (n < 1 || n > 2) ExitProgram(2);
  for (uint16_t i = 0; i < kScreenBytes / 4; ++i) screen[i] = FarPeek32(kTextScreen, static_cast<uint16_t>(i * 4));
  if (!WriteWholeFile(words[0], screen, kScreenBytes)) ExitProgram(1);
  if (n == 2) {
    BiosRegs r;
    InitRegs(r);
    r.ah = 0x0f;
    IntCall(0x10, r, r);
    uint8_t state[4] = {r.al, r.ah, 0, 0};
    InitRegs(r);
    r.ah = 0x03;
    r.bh = 0;
    IntCall(0x10, r, r);
    state[2] = r.dh;
    state[3] = r.dl;
    if (!WriteWholeFile(words[1], state, sizeof state)) ExitProgram(1);
  }
  ExitProgram(0);
}
