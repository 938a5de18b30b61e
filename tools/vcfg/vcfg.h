// Glyph sheet builder for modesetup's menu font.
//
// modesetup reads its 8x9 glyphs pixel by pixel out of the picture VCFG.DAT
// (a 320-pixel-wide, 8-bit PCX image).  This module turns the text-art font
// (assets/font.txt) into that picture: it parses the art, places every glyph
// where the font module's character map (gfx/glyph_map.h) will read it, and
// PCX-encodes the result (gfx/pcx.h).  It also carries a host copy of the
// text drawing rules so the previews show exactly what the menu will show.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/glyph_map.h"
#include "gfx/pcx.h"

namespace vcfg {

constexpr int kScreenWidth = 320;  // sheet and screen row length in bytes
constexpr int kScreenHeight = 200;
constexpr int kSheetHeight = 32;   // the font lives in sheet rows 0..31
constexpr std::uint8_t kInk = 15;  // ink index written to the sheet (white)

// One glyph: rows[k - 1] bit (j - 1) set = ink at glyph column j, row k
// (j = 1..kGlyphColumns, k = 1..kGlyphRows).
struct Glyph {
  unsigned char code = 0;
  std::array<std::uint8_t, kGlyphRows> rows{};
  int line = 0;  // line of its label in the font file, for messages

  bool Ink(int j, int k) const { return (rows[k - 1] >> (j - 1)) & 1; }
};

struct Font {
  std::vector<Glyph> glyphs;
  const Glyph* Find(unsigned char code) const;
};

// Parses the text-art font; throws std::runtime_error naming source and line.
Font ParseFont(std::istream& in, const std::string& source);
Font LoadFont(const std::string& path);

// Origin of the cell the font module reads for an (upper-cased) code.
using Cell = GlyphCell;

// The character map.  No value for a space and for codes 7Bh..FFh, which
// have no cell of their own.  Lower-case letters are upper-cased first.
std::optional<Cell> CellOf(unsigned char code);

// Sheet offset (row * 320 + column) of glyph column j, row k of a cell.
constexpr long SheetOffset(Cell cell, int j, int k) {
  return static_cast<long>(cell.cy + k) * kScreenWidth + cell.cx + j;
}

// Characters the font must provide: A-Z, 0-9, the signs of cell rows 1 and
// 2, and the off-grid signs ( ) * + , - . /.
std::string_view RequiredCharacters();

// Builds the 320 x kSheetHeight sheet: ink kInk, background 0.  Throws when a
// glyph has no cell, shares its cell with another, overlaps another glyph's
// box, falls outside the sheet, or when a required character is missing.
std::vector<std::uint8_t> BuildSheet(const Font& font);

// 256 RGB entries, 8 bits per component (PCX trailer scale).
using Palette = std::array<std::uint8_t, 768>;
Palette SheetPalette();

// Encodes an 8-bit single-plane image as PCX version 5 with RLE and a 256
// colour palette trailer.  pixels.size() must be width * height.
std::vector<std::uint8_t> EncodePcx(std::span<const std::uint8_t> pixels, int width, int height,
                                    const Palette& palette);

// The complete VCFG.DAT for a font.
std::vector<std::uint8_t> MakeVcfg(const Font& font);

// A 320x200 image, one palette index per pixel.
using Screen = std::vector<std::uint8_t>;

// Draws text as the menu does: glyphs read from sheet (320-byte rows, at
// least kSheetHeight rows), pen at x, advancing 7 per character, pixels
// clipped to rows 0..198 and columns 0..318.  inverse paints the background
// of each glyph box instead of its ink.
void DrawText(std::string_view text, int x, int y, std::span<const std::uint8_t> sheet, Screen& target,
              std::uint8_t colour, bool inverse = false);

// The menu's 256-entry palette: red-tinted ramp in 0..127, blue-tinted in
// 128..255, 6-bit components scaled up to 8 bits.
Palette MenuPalette();

}  // namespace vcfg
