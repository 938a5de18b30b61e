// Text drawn with the 8x9 bitmap font of the glyph sheet (the decoded
// vcfg.dat).  Cells lie on a pitch of 13 pixels across and 11 down; a cell
// at (cx, cy) holds its glyph in columns cx+1..cx+8 and rows cy+1..cy+9.
// A character covers columns pen+1..pen+8 and rows y+1..y+9 of the target,
// and the pen then moves 7 to the right.  Nothing is written in the last row
// (199) or the last column (319) of the target.
#pragma once

#include "lib/text.h"
#include "platform.h"

// The rows of a glyph: a character covers rows y+1..y+kGlyphRows.
constexpr int16_t kGlyphRows = 9;

// The ink pixels of every glyph take `colour`; with `inverse`, the
// background pixels of every glyph box take it instead.
void DrawGlyphs(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour, bool inverse);

// The ink pixels of every glyph take `colour`.
inline void DrawText(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour) {
  DrawGlyphs(text, x, y, glyphs, target, colour, false);
}

// The background pixels of every glyph box take `colour`: a solid block with
// the letter cut out.
inline void DrawTextInverse(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour) {
  DrawGlyphs(text, x, y, glyphs, target, colour, true);
}

// A batch of texts from one glyph sheet, such as a menu frame: between the
// two calls the caller leaves the sheet alone, so DrawText and
// DrawTextInverse can draw their glyphs from lists of their ink and
// background pixels instead of reading the sheet anew.
// The lists are remade whenever the sheet's glyph rows differ from the copy
// taken when they were made; a text drawn into the sheet itself ends the
// batch.  What is drawn is the same with or without a batch.  True when the
// sheet's glyph rows are as they were at the last BeginGlyphBatch: its glyphs
// look the same.
bool BeginGlyphBatch(Segment glyphs);
void EndGlyphBatch();
