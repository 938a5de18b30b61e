// Where the menu font's glyphs lie on the glyph sheet (the decoded
// vcfg.dat): the cell grid, the glyph box, the pen's advance, the clip
// bounds and the character map.  Constants and constexpr functions only,
// for both targets: the font module draws by them, the font tool
// (tools/vcfg/) places the glyphs by them, the tests build their sheets
// and reference drawings by them.
//
// Cells lie on a pitch of 13 pixels across and 11 down; a cell at (cx, cy)
// holds its glyph in columns cx+1..cx+8 and rows cy+1..cy+9.  A character
// covers columns pen+1..pen+8 and rows y+1..y+9 of the target, and the pen
// then moves 7 to the right.  Nothing is written in the last row (199) or
// the last column (319) of the target.
#pragma once

#include <stdint.h>

constexpr int16_t kCellPitchX = 13;
constexpr int16_t kCellPitchY = 11;
constexpr int16_t kGlyphColumns = 8;       // a character covers columns pen+1..pen+kGlyphColumns
constexpr int16_t kGlyphRows = 9;          // and rows y+1..y+kGlyphRows
constexpr int16_t kPenAdvance = 7;         // neighbouring boxes share a column
constexpr int16_t kGlyphLastRow = 198;     // clip bounds: rows 0..198 ...
constexpr int16_t kGlyphLastColumn = 318;  // ... and columns 0..318 are written

// Codes are upper-cased before the map is consulted.
constexpr uint8_t UpperCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - ('a' - 'A')) : c; }

// The (upper-cased) codes with a cell of their own: all below 7Bh but the
// space.  A code from 7Bh on draws the cell in force, the last one drawn.
constexpr uint8_t kCellCodes = 0x7B;
constexpr bool HasCell(uint8_t code) { return code != ' ' && code < kCellCodes; }

// The origin (cx, cy) of a code's cell, the code upper-cased and with a
// cell: A..X in cell row 0, Y..60h in cell row 1, 1..@ in cell row 2 from
// its first cell, and the digit 0 in cell 9 of cell row 2, the colon's.
// The codes below 31h other than 30h get a negative cx and so read glyphs
// that lie off the cell grid, one or two rows higher on the sheet.
struct GlyphCell {
  int16_t cx, cy;
};
constexpr GlyphCell CellOf(uint8_t code) {
  if (code >= 'A' && code <= 'X') return {static_cast<int16_t>((code - 'A') * kCellPitchX), 0};
  if (code >= 'Y' && code <= 0x60) return {static_cast<int16_t>((code - 'Y') * kCellPitchX), kCellPitchY};
  if (code == '0') return {9 * kCellPitchX, 2 * kCellPitchY};
  return {static_cast<int16_t>((code - '1') * kCellPitchX), 2 * kCellPitchY};
}
