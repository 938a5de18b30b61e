#include "vbe/adapter.h"

namespace {
constexpr uint8_t kVideoBios = 0x10;
}

void BiosSetMode(uint8_t mode) {
  BiosRegs r;
  InitRegs(r);
  r.ax = mode;  // AH = 00h
  IntCall(kVideoBios, r, r);
}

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
