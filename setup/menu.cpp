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

void Draw(const Text& t, int16_t x, int16_t y, uint8_t colour) {
  DrawText(View(t), x, y, sheet.segment, work.segment, colour);
}

int16_t Width(const Text& t) { return static_cast<int16_t>(7 * t.length); }

}  // namespace

void DrawMenu(uint16_t selected) {
  FillScreen(work.segment, 0);
  BeginGlyphBatch(sheet.segment);
  DrawText(Literal("^   Vorthallimenzex  ZIRN Engine Setup V2   ^"), 5, 0, sheet.segment, work.segment, kWhite);
  if (!emulated)
    DrawText(Literal("        press right 4 emulated modes        "), 5, 9, sheet.segment, work.segment, kHintColour);
  else
    DrawText(Literal("          press left 4 real modes        "), 10, 9, sheet.segment, work.segment, kHintColour);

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
    if (i == selected) {
      DrawTextInverse(View(t), x, y, sheet.segment, work.segment, kWhite);
    } else {
      const int32_t distance = i > selected ? i - selected : selected - i;
      Draw(t, x, y, static_cast<uint8_t>(kWhite - kFadePerRow * distance));
    }
  }

  TextClear(t);
  TextAppend(t, TextView{adapterInfo.signature, adapterInfo.signatureLength});
  TextAppendChar(t, ' ');
  TextAppendUnsigned(t, adapterInfo.version);
  Draw(t, 0, kInfoY, kInfoColour);

  TextClear(t);
  TextAppendDecimal(t, adapterInfo.memoryMb);
  TextAppend(t, Literal("Mb ram"));
  Draw(t, static_cast<int16_t>(317 - Width(t)), kInfoY, kInfoColour);
  EndGlyphBatch();
}
