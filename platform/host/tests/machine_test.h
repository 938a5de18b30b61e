// The fixture of the simulator's own tests: every test starts on a machine
// fresh from power-on.
#pragma once

#include <gtest/gtest.h>

#include "hostpc.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
};

// INT 10h with AX (and CX, ES:DI) as given; returns the registers after.
inline BiosRegs Int10(uint16_t ax, uint16_t cx = 0, Segment es = 0x2000, uint16_t di = 0) {
  BiosRegs r;
  InitRegs(r);
  r.ax = ax;
  r.cx = cx;
  r.es = es;
  r.di = di;
  IntCall(0x10, r, r);
  return r;
}

// The retrace wait the programs use: bit 3 of 3DAh clear, then set.
inline void WaitForRetrace() {
  while (In8(kPortInputStatus) & kStatusRetrace) {
  }
  while (!(In8(kPortInputStatus) & kStatusRetrace)) {
  }
}
