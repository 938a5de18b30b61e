#include "vbe/adapter.h"

namespace {
constexpr uint8_t kVideoBios = 0x10;
constexpr uint16_t kDisplayCombination = 0x1A00;
constexpr uint8_t kFunctionKnown = 0x1A;  // AL after 1A00h on a VGA BIOS

// A video BIOS function that takes AX alone: AX as the BIOS leaves it.
__attribute__((noinline)) uint16_t VideoBios(uint16_t ax) {
  BiosRegs r;
  InitRegs(r);
  r.ax = ax;
  IntCall(kVideoBios, r, r);
  return r.ax;
}

}  // namespace

void BiosSetMode(uint8_t mode) { VideoBios(mode); }  // AH = 00h

bool VgaPresent() { return static_cast<uint8_t>(VideoBios(kDisplayCombination)) == kFunctionKnown; }

uint16_t VbeControllerInfo(Segment block) {
  BiosRegs r;
  InitRegs(r);
  r.ax = kVbeControllerInfo;
  r.es = block;
  r.di = 0;
  IntCall(kVideoBios, r, r);
  return r.ax;
}

uint16_t VbeModeInfo(uint16_t mode, Segment block) {
  BiosRegs r;
  InitRegs(r);
  r.ax = kVbeModeInfo;
  r.cx = mode;
  r.es = block;
  r.di = 0;
  IntCall(kVideoBios, r, r);
  return r.ax;
}

uint16_t VbeSetMode(uint16_t mode) {
  BiosRegs r;
  InitRegs(r);
  r.ax = kVbeSetMode;
  r.bx = mode;
  IntCall(kVideoBios, r, r);
  return r.ax;
}

void VbeSetWindow(uint16_t position) {
  BiosRegs r;
  InitRegs(r);
  r.ax = kVbeWindow;  // BX = 0: set window A
  r.dx = position;
  IntCall(kVideoBios, r, r);
}
