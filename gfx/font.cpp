#include "gfx/font.h"

#include "gfx/screen.h"

namespace {

constexpr uint8_t kNoCell = 0xFF;  // no code with a cell yet

// The sheet offset of the cell's origin, (cy * 320 + cx), of a code with a
// cell; the offset rule is the same for the codes whose cells lie off the
// grid.
int16_t OriginOf(uint8_t code) {
  const GlyphCell cell = CellOf(code);
  return static_cast<int16_t>(cell.cy * kImageWidth + cell.cx);
}

// The glyph rows of the sheet as of the last batch that found them changed,
// and for each character code with a cell the box offsets (k*320 + j) of
// its ink pixels, then of its background pixels from the end of the list
// backward, made from that copy when first needed.
constexpr uint16_t kSheetBytes = 32 * kImageWidth;  // every cell reads rows 1..31
constexpr uint8_t kBoxPixels = kGlyphColumns * kGlyphRows;
uint8_t sheetCopy[kSheetBytes];
uint16_t inkOffsets[kCellCodes][kBoxPixels];
uint8_t inkCount[kCellCodes];
bool inkKnown[kCellCodes];
bool batchOn;
Segment batchSheet;

const uint16_t* InkOf(uint8_t code) {
  uint16_t* list = inkOffsets[code];
  if (!inkKnown[code]) {
    const int16_t origin = OriginOf(code);
    uint8_t n = 0, background = kBoxPixels;
    for (int16_t k = 1; k <= kGlyphRows; ++k)
      for (int16_t j = 1; j <= kGlyphColumns; ++j) {
        const uint16_t off = static_cast<uint16_t>(k * kImageWidth + j);
        list[sheetCopy[origin + off] != 0 ? n++ : --background] = off;
      }
    inkCount[code] = n;
    inkKnown[code] = true;
  }
  return list;
}

// One glyph box by the rule itself: column by column, row by row, each
// target pixel clipped on its own.  Used at the edges of the image, when the
// sheet is the target (so that a glyph reads what earlier writes left), and
// for plain text outside a glyph batch.
void DrawBoxClipped(int16_t origin, int16_t pen, int16_t y, uint8_t colour, bool inverse) {
  for (int16_t j = 1; j <= kGlyphColumns; ++j) {
    const int32_t column = pen + j;
    for (int16_t k = 1; k <= kGlyphRows; ++k) {
      const bool ink = Source8(static_cast<uint16_t>(origin + k * kImageWidth + j)) != 0;
      if (ink == inverse) continue;
      const int32_t row = y + k;
      if (row < 0 || row > kGlyphLastRow || column < 0 || column > kGlyphLastColumn) continue;
      SetTarget8(static_cast<uint16_t>(row * kImageWidth + column), colour);
    }
  }
}

}  // namespace

void DrawGlyphs(TextView text, int16_t x, int16_t y, Segment glyphs, Segment target, uint8_t colour, bool inverse) {
  if (target == batchSheet) batchOn = false;
  const bool fromLists = batchOn && glyphs == batchSheet;
  SelectSource(glyphs);
  SelectTarget(target);
  // Boxes drawn from the lists: not into the sheet, all rows inside.
  const bool listed = fromLists && glyphs != target && y + 1 >= 0 && y + kGlyphRows <= kGlyphLastRow;
  int16_t pen = x;
  uint8_t cell = kNoCell;  // the code whose cell is drawn
  for (uint8_t n = 0; n < text.length; ++n, pen = static_cast<int16_t>(pen + kPenAdvance)) {
    const uint8_t code = UpperCase(static_cast<uint8_t>(text.chars[n]));
    if (code == ' ') continue;
    if (code < kCellCodes)
      cell = code;
    else if (cell == kNoCell)
      continue;  // a code from 7Bh on with no cell before it draws nothing
    if (listed && pen + 1 >= 0 && pen + kGlyphColumns <= kGlyphLastColumn) {
      // Row 0 of the box lies one row above its first glyph row.
      const uint32_t dst = static_cast<uint32_t>(y * kImageWidth + pen);
      const uint16_t* ink = InkOf(cell);
      const uint8_t inkPixels = inkCount[cell];
      if (inverse)
        ScatterTarget8(dst, ink + inkPixels, kBoxPixels - inkPixels, colour);
      else
        ScatterTarget8(dst, ink, inkPixels, colour);
      continue;
    }
    DrawBoxClipped(OriginOf(cell), pen, y, colour, inverse);
  }
}

bool BeginGlyphBatch(Segment glyphs) {
  batchOn = true;
  batchSheet = glyphs;
  if (FarEqual32(glyphs, sheetCopy, kSheetBytes / 4)) return true;
  FarRead32(glyphs, sheetCopy, kSheetBytes / 4);
  for (uint8_t c = 0; c < kCellCodes; ++c) inkKnown[c] = false;
  return false;
}

void EndGlyphBatch() { batchOn = false; }
