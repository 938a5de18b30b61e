// The 17 bytes of VMODE.CFG that a saved choice must leave: the mode
// number, width, height and bits per pixel, each four bytes little-endian
// (the full size, in the emulated view too), then 1 for the emulated view
// or 0 for the real one.
#pragma once

#include <stdint.h>

#include <string>

#include "vbe/vbe.h"

namespace vmode_cfg {

inline std::string Record(const ModeEntry& e, bool emulated) {
  std::string s;
  for (int32_t v : {e.modeNumber, e.width, e.height, e.bitsPerPixel})
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
  s.push_back(emulated ? 1 : 0);
  return s;
}

}  // namespace vmode_cfg
