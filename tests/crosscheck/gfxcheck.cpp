// GFXCHECK: runs the graphics kit over fixed inputs and writes what came out
// to GFXCHECK.OUT, so that the same program built for DOS (run in DOSBox) and
// for the host (run on the simulated PC) can be compared byte for byte.
//
// The file is a sequence of records: a 4-character tag, a 16-bit length and
// the data (a raw DAC dump, or the FNV-1a hash of a 64 KiB segment).  When a
// file BROKEN.DAT is present, the program loads it last, so that its fatal
// report and exit code can be compared too; a load that comes back appends
// the target's hash and the loaded palette.
#include "tests/crosscheck/gfxcheck.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "platform.h"
#include "setup/setup.h"
#include "vbe/vbe.h"

namespace {

FileHandle out;

void Record(const char* tag, const void* data, uint16_t length) {
  FileWrite(out, tag, 4);
  FileWrite(out, &length, 2);
  FileWrite(out, data, length);
}

// FNV-1a over `bytes` bytes of a segment from offset 0 (0 = all 65,536).
uint32_t Hash(Segment seg, uint16_t bytes) {
  uint32_t h = 2166136261u;
  uint16_t off = 0;
  do {
    h = (h ^ FarPeek8(seg, off)) * 16777619u;
    ++off;
  } while (off != bytes);
  return h;
}

void RecordHash(const char* tag, Segment seg, uint16_t bytes = 0) {
  const uint32_t h = Hash(seg, bytes);
  Record(tag, &h, 4);
}

// A fixed pseudo-random picture over the whole segment, so that no byte
// depends on what the heap held.
void Pattern(Segment seg, uint32_t seed) {
  uint16_t off = 0;
  do {
    seed = seed * 1103515245u + 12345u;
    FarPoke8(seg, off, static_cast<uint8_t>(seed >> 16));
    ++off;
  } while (off != 0);
}

void Clear(Segment seg, uint8_t value) {
  uint16_t off = 0;
  do FarPoke8(seg, off, value);
  while (++off != 0);
}

Palette dac;

void RecordDac(const char* tag) {
  ReadDac(dac);
  Record(tag, dac.rgb, sizeof dac.rgb);
}

struct Sample {
  TextView text;
  int16_t x, y;
  bool inverse;
  uint8_t colour;
};

// The menu from selection 0 in the real view, a frame composed from
// nothing, then after each key of `keys` (D down, U up, R right, L left, as
// the menu loop takes them) a frame composed over the one before and shown
// with ShowMenu.  MENO gets the hashes of those frames, SHOW of the screen
// after each, MENW of the same frames composed from nothing: all three the
// same.
void MenuAfterKeys(const char* keys) {
  static uint32_t over[40], screen[40], whole[40];
  static uint16_t selections[40];
  static bool views[40];
  uint16_t sel = 0;
  emulated = false;
  DrawMenu(sel);
  ShowMenu();
  uint16_t n = 0;
  for (; keys[n]; ++n) {
    if (keys[n] == 'D' && sel + 1 < modeTable.count) ++sel;
    if (keys[n] == 'U' && sel > 0) --sel;
    if (keys[n] == 'R') emulated = true;
    if (keys[n] == 'L') emulated = false;
    DrawMenu(sel, true);
    ShowMenu();
    over[n] = Hash(work.segment, kImageBytes);
    screen[n] = Hash(kVgaMemory, kImageBytes);
    selections[n] = sel;
    views[n] = emulated;
  }
  for (uint16_t k = 0; k < n; ++k) {
    emulated = views[k];
    DrawMenu(selections[k]);
    whole[k] = Hash(work.segment, kImageBytes);
  }
  Record("MENO", over, static_cast<uint16_t>(4 * n));
  Record("SHOW", screen, static_cast<uint16_t>(4 * n));
  Record("MENW", whole, static_cast<uint16_t>(4 * n));
}

}  // namespace

void GfxCheckMain() {
  out = FileCreate("gfxcheck.out");
  AllocScratch();
  AllocSheet();
  AllocWork();
  const Segment a = scratch.segment, b = work.segment;

  // What the card reports, and the mode table the scan builds from it.
  QueryAdapter();
  Record("INFO", &adapterInfo, sizeof adapterInfo);
  ScanModes();
  Record("MODE", &modeTable, static_cast<uint16_t>(sizeof(ModeEntry) * modeTable.count));

  Pattern(a, 1);
  FillScreen(a, 0x5A);
  RecordHash("FILL", a);

  Pattern(a, 2);
  Pattern(b, 3);
  CopyScreen(b, a);
  RecordHash("COPY", a);
  CopyScreen(a, a);
  RecordHash("SELF", a);

  Pattern(a, 4);
  BlurScreen(a);
  RecordHash("BLUR", a);

  Clear(a, 0);
  FarPoke8(a, 100 * 320 + 160, 127);
  BlurScreen(a);
  RecordHash("SPOT", a);

  Clear(a, 0);
  FarPoke8(a, 64000, 255);
  BlurScreen(a);
  RecordHash("EDGE", a);

  SetGraphicsMode();
  Pattern(b, 5);
  CopyScreen(b, kVgaMemory);
  RecordHash("VGA ", kVgaMemory, kImageBytes);

  RedRamp(0);
  BlueRamp(128);
  RecordDac("RAMP");
  ReadDac(dac);
  static Palette saved;
  saved = dac;
  UploadBrightened(saved, 10, 20, 200);
  RecordDac("UPLD");
  UploadBrightened(saved, 64, 250, 255);
  UploadBrightened(saved, 0, 9, 3);
  RecordDac("UPL2");
  SetTextMode();

  Pattern(sheet.segment, 6);
  LoadPicture("vcfg.dat", sheet.segment);
  RecordHash("SHEE", sheet.segment);
  Record("PAL ", loadedPalette.rgb, sizeof loadedPalette.rgb);

  static const Sample samples[] = {
      {Literal("^   Vorthallimenzex  ZIRN Engine Setup V2   ^"), 5, 0, false, 127},
      {Literal("640x480x8bit 1024X768X16BIT"), 40, 96, true, 127},
      {Literal("abc XYZ 0123456789 :;<=>?@ [\\]^_`"), -3, 30, false, 91},
      {Literal("()*+,-./ \x7b A\x7b A \x7b\x7f"), 200, 191, false, 55},
      {Literal("\x7b\x01\x18\x1f!\"#$%&'"), 300, -4, true, 200},
      {Literal("VESA 2"), 0, 180, false, 200},
      {Literal("16Mb ram"), 261, 180, true, 0},
  };
  auto drawSamples = [&] {
    Clear(b, 0);
    for (const Sample& s : samples) {
      if (s.inverse)
        DrawTextInverse(s.text, s.x, s.y, sheet.segment, b, s.colour);
      else
        DrawText(s.text, s.x, s.y, sheet.segment, b, s.colour);
    }
  };
  drawSamples();
  RecordHash("TEXT", b);
  // The same in a glyph batch: ink and background from the glyph lists.
  BeginGlyphBatch(sheet.segment);
  drawSamples();
  EndGlyphBatch();
  RecordHash("TXTB", b);

  // The intro, its glow blurred over a byte past the image that is not zero
  // (the pass then starts at the bottom), then over a zero one.
  SetGraphicsMode();
  FarPoke8(work.segment, kImageBytes, 0x9C);
  ShowIntro();
  RecordHash("INTR", work.segment);
  FarPoke8(work.segment, kImageBytes, 0);
  ShowIntro();
  RecordHash("INTR", work.segment);
  SetTextMode();

  modeTable.count = 20;
  for (uint16_t i = 0; i < 20; ++i)
    modeTable.entries[i] = ModeEntry{0x100 + i, 640 + 64 * i, 480 - 8 * i, i % 2 ? 16 : 8};
  // The menu composed over the frame before after each key, down the whole
  // list and past its end, up, with view switches, then over 3 modes only.
  SetGraphicsMode();
  MenuAfterKeys("DDUURDDLUUUDDDDDDDDDDDDDDDDDDDDDDRUL");
  modeTable.count = 3;
  MenuAfterKeys("DDDUUUURDL");
  SetTextMode();
  modeTable.count = 20;

  // Menu frames over a table of 20 modes, in both views, twice (the second
  // frame draws from the glyph lists the first one made).
  for (uint16_t frame = 0; frame < 4; ++frame) {
    emulated = frame & 1;
    DrawMenu(static_cast<uint16_t>(3 + 5 * frame));
    RecordHash("MENU", work.segment);
  }

  FileClose(out);
  if (FileExists("broken.dat")) {
    // The file is complete before this load, which may end the program.
    // When the load comes back, what it left is appended.
    Pattern(a, 7);
    LoadPicture("broken.dat", a);
    out = FileOpenWrite("gfxcheck.out");
    FileSeek(out, FileSize(out));
    RecordHash("BRKN", a);
    Record("BPAL", loadedPalette.rgb, sizeof loadedPalette.rgb);
    FileClose(out);
  }
  ExitProgram(0);
}
