#include "gfx/font.h"
#include "gfx/screen.h"
#include "lib/text.h"
#include "setup/setup.h"

namespace {

constexpr uint8_t kHintColour = 215;  // blue-tinted
constexpr uint8_t kInfoColour = 200;  // blue-tinted
constexpr uint8_t kFadePerRow = 12;   // darker by this per row away from the selection
constexpr int16_t kRows = 13;
constexpr int16_t kSelectedRow = 6;
constexpr int16_t kFirstRowY = 24;
constexpr int16_t kRowPitch = 12;
constexpr int16_t kInfoY = 180;
// The image lines the rows' glyphs cover, from the first row's first to the
// last row's last; nothing else is drawn there.
constexpr uint16_t kRowsTop = kFirstRowY + 1;
constexpr uint16_t kRowsLines = kRowPitch * (kRows - 1) + kGlyphRows;

// What the last DrawMenu left in `work`: the view, the smallest pen of a
// row drawn since the last whole frame, and the part of the image that may
// differ from the frame before it, in lines of dwords (ShowMenu copies it).
bool frameEmulated;
int16_t rowsLeft;
uint16_t changedOffset, changedDwords, changedLines;

void Draw(TextView t, int16_t x, int16_t y, uint8_t colour, bool inverse = false) {
  DrawGlyphs(t, x, y, sheet.segment, work.segment, colour, inverse);
}

int16_t Width(const Text& t) { return static_cast<int16_t>(7 * t.length); }

// The box of the rows' lines that holds every row drawn since the last whole
// frame.  A row of n characters (at most 37) starts its pen at
// x = 160 - 7n/2 and covers columns x+1 to at most 322-x: the box runs from
// the smallest pen's first column, rounded down to a dword, to the column as
// far past 161, and so ends on a dword too.
void ChangedRows() {
  const uint16_t left = static_cast<uint16_t>((rowsLeft + 1) & ~3);
  changedOffset = kRowsTop * kImageWidth + left;
  changedDwords = (kImageWidth + 4) / 4 - left / 2;
  changedLines = kRowsLines;
}

// The adapter's signature and version at the left of the last line, its
// memory at the right.
void DrawInfo(Text& t) {
  TextClear(t);
  TextAppend(t, TextView{adapterInfo.signature, adapterInfo.signatureLength});
  TextAppendChar(t, ' ');
  TextAppendUnsigned(t, adapterInfo.version);
  Draw(View(t), 0, kInfoY, kInfoColour);

  TextClear(t);
  TextAppendDecimal(t, adapterInfo.memoryMb);
  TextAppend(t, Literal("Mb ram"));
  Draw(View(t), static_cast<int16_t>(317 - Width(t)), kInfoY, kInfoColour);
}

}  // namespace

void DrawMenu(uint16_t selected, bool overLast) {
  // Over the last frame, of the same view and from the same glyphs, only the
  // rows can change: their box is cleared and they are drawn again.
  const bool keep = BeginGlyphBatch(sheet.segment) && overLast && emulated == frameEmulated;
  if (keep) {
    ChangedRows();
    FarFillLines32(work.segment, changedOffset, 0, changedDwords, changedLines, kImageWidth);
  } else {
    FillScreen(work.segment, 0);
    Draw(Literal("^   Vorthallimenzex  ZIRN Engine Setup V2   ^"), 5, 0, kWhite);
    if (!emulated)
      Draw(Literal("        press right 4 emulated modes        "), 5, 9, kHintColour);
    else
      Draw(Literal("          press left 4 real modes        "), 10, 9, kHintColour);
    rowsLeft = kImageWidth / 2;
  }

  Text t;
  for (int16_t r = 0; r < kRows; ++r) {
    const int32_t i = static_cast<int32_t>(selected) - kSelectedRow + r;
    if (i < 0 || i >= modeTable.count) {
      // Leaves the later console messages on a black background.
      ConSetBackground(0);
      continue;
    }
    const ModeEntry& e = modeTable.entries[i];
    int32_t width = e.width, height = e.height;
    if (emulated) {
      width /= 2;  // truncates toward zero
      height /= 2;
    }
    TextClear(t);
    TextAppendDecimal(t, width);
    TextAppendChar(t, 'x');
    TextAppendDecimal(t, height);
    TextAppendChar(t, 'x');
    TextAppendDecimal(t, e.bitsPerPixel);
    TextAppend(t, Literal("bit"));
    const int16_t x = static_cast<int16_t>(160 - Width(t) / 2);
    const int16_t y = static_cast<int16_t>(kFirstRowY + kRowPitch * r);
    if (x < rowsLeft) rowsLeft = x;
    // The selection inverse, in white; the others' ink darker with distance.
    const int32_t distance = i > selected ? i - selected : selected - i;
    Draw(View(t), x, y, static_cast<uint8_t>(kWhite - kFadePerRow * distance), distance == 0);
  }
  frameEmulated = emulated;
  if (keep) {
    ChangedRows();
  } else {
    DrawInfo(t);
    changedOffset = 0;
    changedDwords = kImageBytes / 4;
    changedLines = 1;
  }
  EndGlyphBatch();
}

void ShowMenu() { FarCopyLines32(work.segment, kVgaMemory, changedOffset, changedDwords, changedLines, kImageWidth); }
