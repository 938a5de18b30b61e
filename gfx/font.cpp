#include "gfx/font.h"

#include "gfx/screen.h"

namespace {

constexpr int16_t kCellPitchX = 13;
constexpr int16_t kPenAdvance = 7;
constexpr int16_t kGlyphColumns = 8;
constexpr int16_t kGlyphRows = 9;
constexpr int16_t kLastRow = 198;     // clip bounds: 199 rows ...
constexpr int16_t kLastColumn = 318;  // ... and 319 columns

// The sheet offset of a cell's origin, (cy * 320 + cx), for a character code
// after upper-casing; false for codes that have no cell of their own (the
// space, and codes from 7Bh on).  Codes below 31h other than 30h get a
// negative cx and so read glyphs that lie off the cell grid, one or two rows
// higher; the offset rule is the same for all of them.
bool CellOf(uint8_t code, int16_t& origin) {
  int16_t cx, cy;
  if (code == ' ' || code >= 0x7B) return false;
  if (code >= 'A' && code <= 'X') {
    cx = (code - 'A') * kCellPitchX;
    cy = 0;
  } else if (code >= 'Y' && code <= 0x60) {
    cx = (code - 'Y') * kCellPitchX;
    cy = 11;
  } else if (code == '0') {
    cx = 9 * kCellPitchX;  // the digit 0 shares the cell of the colon
    cy = 22;
  } else {
    cx = (code - '1') * kCellPitchX;
    cy = 22;
  }
  origin = static_cast<int16_t>(cy * kImageWidth + cx);
  return true;
}

uint8_t UpperCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

void Draw(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour, bool inverse) {
  int16_t pen = x;
  bool inForce = false;
  int16_t origin = 0;
  for (uint8_t n = 0; n < text.length; ++n, pen = static_cast<int16_t>(pen + kPenAdvance)) {
    const uint8_t code = UpperCase(static_cast<uint8_t>(text.chars[n]));
    if (code == ' ') continue;
    if (CellOf(code, origin))
      inForce = true;
    else if (!inForce)
      continue;  // a code from 7Bh on with no cell before it draws nothing
    for (int16_t k = 1; k <= kGlyphRows; ++k) {
      const int32_t row = y + k;
      if (row < 0 || row > kLastRow) continue;
      const uint16_t sheetRow = static_cast<uint16_t>(origin + k * kImageWidth);
      const uint16_t targetRow = static_cast<uint16_t>(row * kImageWidth);
      for (int16_t j = 1; j <= kGlyphColumns; ++j) {
        const int32_t column = pen + j;
        if (column < 0 || column > kLastColumn) continue;
        const bool ink = FarPeek8(glyphs, static_cast<uint16_t>(sheetRow + j)) != 0;
        if (ink != inverse) FarPoke8(target, static_cast<uint16_t>(targetRow + column), colour);
      }
    }
  }
}

}  // namespace

void DrawText(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour) {
  Draw(text, x, y, glyphs, target, colour, false);
}

void DrawTextInverse(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour) {
  Draw(text, x, y, glyphs, target, colour, true);
}
