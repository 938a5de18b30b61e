// Expected menu frames for the tests: texts with their places and colours,
// drawn with the font operations into an image of their own.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/screen.h"
#include "hostpc.h"

namespace menu_items {

struct Item {
  std::string text;
  int x, y;
  int colour;
  bool inverse = false;
};

inline const Item kTitle{"^   Vorthallimenzex  ZIRN Engine Setup V2   ^", 5, 0, 127};
inline const Item kRealHint{"        press right 4 emulated modes        ", 5, 9, 215};
inline const Item kEmulatedHint{"          press left 4 real modes        ", 10, 9, 215};

// A file of assets/, such as the shipped VCFG.DAT.
inline std::string ReadAsset(const std::string& name) {
  std::ifstream in(std::string(VMODE_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 64,000 pixels of `items` drawn from `glyphs` into `target`, cleared first.
inline std::vector<uint8_t> DrawItems(const std::vector<Item>& items, Segment glyphs, Segment target) {
  FillScreen(target, 0);
  for (const Item& it : items) {
    const TextView t{it.text.data(), static_cast<uint8_t>(it.text.size())};
    const auto x = static_cast<int16_t>(it.x), y = static_cast<int16_t>(it.y);
    const auto c = static_cast<uint8_t>(it.colour);
    if (it.inverse)
      DrawTextInverse(t, x, y, glyphs, target, c);
    else
      DrawText(t, x, y, glyphs, target, c);
  }
  return host::PeekBytes(target, 0, kImageBytes);
}

}  // namespace menu_items
