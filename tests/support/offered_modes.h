// The acceptance oracle: the menu a card implies, derived from its adapter
// profile (a capture replayed, or a synthetic card) independently of the
// module code, for every test that expects a mode table or a menu.
//
// The menu offers 320x200x8 (mode 13h) first, then, by ascending mode number
// 0..1024, each mode whose 4F01h call returns AX = 004Fh and whose block
// says supported (attribute bit 0) with a linear frame buffer (bit 7), 8,
// 15, 16, 24 or 32 bits per pixel and a width and height other than 0.
//
// AX = 004Fh with no block written: the program reads the scratch slot as
// the call left it, so the mode is judged by the last block the BIOS wrote
// there: an earlier mode's block, or before any the first 256 bytes of the
// controller block.  Before any block at all the slot holds whatever the
// heap gave, which no oracle can know: that is a test failure.
// (tests/dosbox/test_modesetup.py applies the same rule to the captures.)
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "hostpc.h"
#include "platform/vesa.h"

namespace offered_modes {

struct Mode {
  int number, width, height, bpp;
  bool operator==(const Mode&) const = default;
};

inline std::vector<Mode> OfferedModes(const host::AdapterProfile& card) {
  std::vector<Mode> modes = {{0x13, 320, 200, 8}};
  std::optional<host::ModeBlock> scratch;  // what the slot holds, when known
  if (card.hasControllerBlock) {
    scratch.emplace();
    scratch->fill(0);
    std::copy_n(card.controllerBlock.begin(), std::min(scratch->size(), card.controllerBlock.size()), scratch->begin());
  }
  for (int m = 0; m <= kLastProbedMode; ++m) {
    const host::ModeAnswer& a = card.Answer(static_cast<uint16_t>(m));
    if (a.hasBlock) scratch = a.block;
    if (a.ax != kVbeOk) continue;
    if (!scratch) {
      ADD_FAILURE() << "mode " << m << " succeeds before the BIOS wrote any block";
      continue;
    }
    const VbeModeBlock b = host::Fields(*scratch);
    const int bpp = b.bitsPerPixel;
    const bool depth = bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
    if ((b.attributes & kAttrSupported) && (b.attributes & kAttrLinear) && depth && b.width > 0 && b.height > 0)
      modes.push_back({m, b.width, b.height, bpp});
  }
  return modes;
}

}  // namespace offered_modes
