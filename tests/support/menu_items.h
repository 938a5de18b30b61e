// Expected menu frames for the tests: texts with their places and colours,
// drawn with the font operations into an image of their own.
//
// A frame holds the title, the hint of its view, the 13 rows of the window
// centred on the selection (the window row 6; rows before the table's first
// entry or past its last stay empty), and the adapter line.  A row reads
// WxHxBbit, the size halved in the emulated view; its pen starts at
// x = 160 - 7 * length / 2 on y = 24 + 12 * row, in colour 127 less 12 for
// each row away from the selection, and the selection is drawn inverse.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "vbe/vbe.h"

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

// A mode's row `distance` rows away from the selection, in window row `row`.
inline Item Row(std::string text, int row, int distance) {
  const int x = 160 - static_cast<int>(7 * text.size()) / 2;
  return Item{std::move(text), x, 24 + 12 * row, 127 - 12 * distance, distance == 0};
}

// The text of a row: WxHxBbit, the size halved in the emulated view.
inline std::string RowText(const ModeEntry& e, bool emulated) {
  const int32_t w = emulated ? e.width / 2 : e.width, h = emulated ? e.height / 2 : e.height;
  return std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(e.bitsPerPixel) + "bit";
}

// The rows of the window around `selected` that the table fills.
inline std::vector<Item> Rows(const std::vector<ModeEntry>& table, int selected, bool emulated) {
  std::vector<Item> rows;
  for (int r = 0; r < 13; ++r) {
    const int i = selected - 6 + r;
    if (i < 0 || i >= static_cast<int>(table.size())) continue;
    rows.push_back(Row(RowText(table[i], emulated), r, std::abs(i - selected)));
  }
  return rows;
}

// An adapter with the signature "VESA".
inline AdapterInfo Vesa(uint16_t version, int32_t memoryMb) {
  return AdapterInfo{4, {'V', 'E', 'S', 'A'}, version, memoryMb, 0};
}

// The last line: the signature and version at the left, the memory ending
// at x = 317.
inline std::vector<Item> AdapterLine(const AdapterInfo& a) {
  const std::string memory = std::to_string(a.memoryMb) + "Mb ram";
  return {{std::string(a.signature, a.signatureLength) + " " + std::to_string(a.version), 0, 180, 200},
          {memory, 317 - 7 * static_cast<int>(memory.size()), 180, 200}};
}

// The texts of the whole menu frame of `table` with `selected` in the view.
inline std::vector<Item> MenuFrame(const std::vector<ModeEntry>& table, int selected, bool emulated,
                                   const AdapterInfo& adapter) {
  std::vector<Item> items = {kTitle, emulated ? kEmulatedHint : kRealHint};
  for (Item& row : Rows(table, selected, emulated)) items.push_back(std::move(row));
  for (Item& info : AdapterLine(adapter)) items.push_back(std::move(info));
  return items;
}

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
