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
