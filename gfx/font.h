// Text drawn with the 8x9 bitmap font of the glyph sheet (the decoded
// vcfg.dat); the cells, the glyph box, the pen and the character map are
// those of gfx/glyph_map.h.
#pragma once

#include "gfx/glyph_map.h"
#include "lib/text.h"
#include "platform.h"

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
