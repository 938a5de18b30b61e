// A plain PCX decoder (the rules of gfx/pcx.h) for checking the picture
// loader and the font tool: the whole file in memory, no chunks, no state
// carried between reads.  Shared by the loader's tests, its fuzz target and
// the font tool's tests.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "gfx/pcx.h"

namespace pcxref {

constexpr long kImage = 64000;

// Every pixel the data between the header and the trailer code for, in
// order (may be more than an image holds).  A count byte whose value byte
// would be the first byte of the trailer writes nothing.
inline std::vector<uint8_t> DecodeData(std::string_view file) {
  std::vector<uint8_t> out;
  out.reserve(kImage);
  const long end = static_cast<long>(file.size()) - kPcxTrailerBytes;
  for (long i = kPcxHeaderBytes; i < end; ++i) {
    const uint8_t b = static_cast<uint8_t>(file[i]);
    if (b < kPcxRunFlag) {
      out.push_back(b);
    } else if (++i < end) {
      out.insert(out.end(), b - kPcxRunFlag, static_cast<uint8_t>(file[i]));
    }
  }
  return out;
}

// The 768 palette bytes of the trailer on the 6-bit scale.
inline std::vector<uint8_t> Palette(std::string_view file) {
  std::vector<uint8_t> p;
  for (size_t i = file.size() - kPcxPaletteBytes; i < file.size(); ++i) p.push_back(static_cast<uint8_t>(file[i]) >> 2);
  return p;
}

// What a target holding `before` (64 KiB) holds after the file is loaded:
// the decoded pixels from offset 0, those past the image dropped.
inline std::vector<uint8_t> Apply(std::vector<uint8_t> before, std::string_view file) {
  const std::vector<uint8_t> pixels = DecodeData(file);
  std::copy_n(pixels.begin(), std::min(pixels.size(), static_cast<size_t>(kImage)), before.begin());
  return before;
}

}  // namespace pcxref
