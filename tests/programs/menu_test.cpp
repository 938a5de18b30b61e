// The menu frame, checked against frames built from a table of the texts,
// positions and colours that each frame must show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "setup/setup.h"
#include "tests/support/menu_items.h"
#include "tests/support/rows.h"

namespace {

using namespace menu_items;

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    host::WriteHostFile("vcfg.dat", ReadAsset("VCFG.DAT"));
    AllocScratch();
    AllocSheet();
    AllocWork();
    LoadPicture("vcfg.dat", sheet.segment);
    memcpy(adapterInfo.signature, "VESA", 4);
    adapterInfo.signatureLength = 4;
    adapterInfo.version = 2;
    adapterInfo.memoryMb = 4;
    emulated = false;
  }

  void SetTable(const std::vector<ModeEntry>& entries) {
    modeTable.count = static_cast<uint16_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) modeTable.entries[i] = entries[i];
  }

  // The frame of `items` drawn into scratch with the font operations.
  std::vector<uint8_t> Expected(const std::vector<Item>& items) {
    return DrawItems(items, sheet.segment, scratch.segment);
  }

  std::vector<uint8_t> Frame(uint16_t sel) {
    host::FillMemory(work.segment, 0, 65536, 0xEE);  // nothing of an earlier frame may survive
    DrawMenu(sel);
    EXPECT_EQ(host::PeekBytes(work.segment, kImageBytes, 1)[0], 0xEE);
    return host::PeekBytes(work.segment, 0, kImageBytes);
  }
};

TEST_F(Menu, OnlyTheBuiltInMode) {
  SetTable({{0x13, 320, 200, 8}});
  const Item adapter{"VESA 2", 0, 180, 200}, memory{"4Mb ram", 268, 180, 200};
  EXPECT_EQ(Frame(0), Expected({kTitle, kRealHint, {"320x200x8bit", 118, 96, 127, true}, adapter, memory}));
  emulated = true;
  EXPECT_EQ(Frame(0), Expected({kTitle, kEmulatedHint, {"160x100x8bit", 118, 96, 127, true}, adapter, memory}));
}

TEST_F(Menu, ThirteenRowsCentredOnTheSelectionWithColoursByDistance) {
  std::vector<ModeEntry> table;
  for (int i = 0; i < 20; ++i) table.push_back({0x100 + i, 640 + 8 * i, 480 - i, i % 2 ? 16 : 8});
  table[9] = {0x117, 1024, 768, 16};
  SetTable(table);
  adapterInfo.memoryMb = 16;
  adapterInfo.version = 513;
  for (bool emu : {false, true}) {
    SCOPED_TRACE(emu ? "emulated" : "real");
    emulated = emu;
    const std::vector<Item> items = MenuFrame(table, 9, emu, adapterInfo);
    ASSERT_EQ(items.size(), 2u + 13u + 2u);
    EXPECT_EQ(items[2 + 6].text, emu ? "512x384x16bit" : "1024x768x16bit");
    EXPECT_EQ(items[2 + 6].x, emu ? 115 : 111);
    EXPECT_EQ(items[2].colour, 55);
    EXPECT_EQ(items[2 + 12].colour, 55);
    EXPECT_EQ(items[15].text, "VESA 513");
    EXPECT_EQ(items[16].text, "16Mb ram");
    EXPECT_EQ(items[16].x, 261);
    EXPECT_EQ(Frame(9), Expected(items));
  }
}

TEST_F(Menu, EmptyRowsAtTheEndsOfTheTable) {
  SetTable({{0x13, 320, 200, 8}, {0x101, 640, 480, 8}, {0x111, 640, 480, 16}});
  const Item adapter{"VESA 2", 0, 180, 200}, memory{"4Mb ram", 268, 180, 200};
  EXPECT_EQ(Frame(0), Expected({kTitle, kRealHint, Row("320x200x8bit", 6, 0), Row("640x480x8bit", 7, 1),
                                Row("640x480x16bit", 8, 2), adapter, memory}));
  EXPECT_EQ(Frame(2), Expected({kTitle, kRealHint, Row("320x200x8bit", 4, 2), Row("640x480x8bit", 5, 1),
                                Row("640x480x16bit", 6, 0), adapter, memory}));
}

TEST_F(Menu, HalvingTruncatesTowardZeroAndLeavesTheDepth) {
  SetTable({{0x13, 641, -3, 15}});
  emulated = true;
  EXPECT_EQ(
      Frame(0),
      Expected(
          {kTitle, kEmulatedHint, Row("320x-1x15bit", 6, 0), {"VESA 2", 0, 180, 200}, {"4Mb ram", 268, 180, 200}}));
}

TEST_F(Menu, EmptyRowsSetTheConsoleBackgroundToBlack) {
  std::vector<ModeEntry> table(13, ModeEntry{0x13, 320, 200, 8});
  SetTable(table);
  host::SetScreenAttribute(0x4E);
  host::RunProgram([] {
    DrawMenu(6);  // all 13 rows drawn: the colours stay
    ConWrite("a", 1);
    DrawMenu(0);  // six empty rows
    ConWrite("b", 1);
    ExitProgram(0);
  });
  EXPECT_EQ(host::ScreenCell(0, 0), (host::Cell{'a', 0x4E}));
  EXPECT_EQ(host::ScreenCell(0, 1), (host::Cell{'b', 0x0E}));
}

}  // namespace

namespace {

// The menu draws its glyphs from lists made from a copy of the sheet; a
// changed sheet must show in the next frame.
TEST_F(Menu, AChangedSheetShowsInTheNextFrame) {
  SetTable({{0x13, 320, 200, 8}});
  const std::vector<Item> items = {
      kTitle, kRealHint, {"320x200x8bit", 118, 96, 127, true}, {"VESA 2", 0, 180, 200}, {"4Mb ram", 268, 180, 200}};
  EXPECT_EQ(Frame(0), Expected(items));
  // Ink in the blank first column of the cell of A, and a hole in the cell of E.
  host::FillMemory(sheet.segment, 1 * 320 + 1, 1, 9);
  host::FillMemory(sheet.segment, 0, 1, 0);
  for (int k = 1; k <= 9; ++k) host::FillMemory(sheet.segment, static_cast<uint16_t>(k * 320 + 4 * 13 + 4), 1, 0);
  EXPECT_EQ(Frame(0), Expected(items));
  EXPECT_EQ(Frame(0), Expected(items));
}

// A text drawn into the sheet itself during a batch ends the batch: later
// texts see the sheet as it now is.
TEST_F(Menu, DrawingIntoTheSheetEndsTheBatch) {
  FillScreen(work.segment, 0);
  BeginGlyphBatch(sheet.segment);
  DrawText(Literal("A"), 20, 20, sheet.segment, work.segment, 7);
  DrawTextInverse(Literal("A"), 0, 0, sheet.segment, sheet.segment, 5);  // the cell of A turns solid
  DrawText(Literal("A"), 40, 20, sheet.segment, work.segment, 7);
  EndGlyphBatch();
  const std::vector<uint8_t> got = host::PeekBytes(work.segment, 0, kImageBytes);
  for (int k = 1; k <= 9; ++k)
    for (int j = 1; j <= 8; ++j) EXPECT_EQ(got[(20 + k) * 320 + 40 + j], 7) << k << "," << j;
}

}  // namespace

namespace {

using rows::PrintTo;

// Mode tables for the frames composed over the frame before.  Rows of very
// different widths, so that a wide row that scrolls away must be cleared.
std::vector<ModeEntry> LongTable() {
  std::vector<ModeEntry> table;
  for (int i = 0; i < 30; ++i) table.push_back({0x100 + i, i % 3 ? 640 + 8 * i : 65535, 480 - i, i % 2 ? 32 : 8});
  table[4] = {0x104, INT32_MIN, INT32_MAX, INT32_MIN};  // 37 characters, the widest row there can be
  table[20] = {0x114, 1, 2, 3};                         // 5x2x3bit, narrower than any other
  return table;
}

std::vector<ModeEntry> ShortTable() { return {{0x13, 320, 200, 8}, {0x101, 640, 480, 8}, {0x11B, 1280, 1024, 32}}; }

struct OverLastCase {
  const char* name;
  std::vector<ModeEntry> (*table)();
  uint16_t first;                // the selection of the frame composed from nothing
  const char* keys;              // D down, U up, R right, L left, . a key that changes nothing
  bool inkedBottomRows = false;  // every glyph's bottom row inked (the shipped font leaves it blank)
};

std::vector<OverLastCase> OverLastCases() {
  return {
      {"down from the top of the list", LongTable, 0, "DDDDDDDD"},
      {"down past the widest row", LongTable, 2, "DDDDDDDDDDDDDD"},
      {"up to the top and past it", LongTable, 5, "UUUUUUU"},
      {"down to the end and past it", LongTable, 24, "DDDDDDD"},
      {"up from the end", LongTable, 29, "UUUUUUUUUU"},
      {"down and up in turn", LongTable, 10, "DUDUDDUU"},
      {"keys that change nothing", LongTable, 12, "..."},
      {"the view switched between moves", LongTable, 6, "DRDD.RUULLDRL"},
      {"a list shorter than the window", ShortTable, 0, "DDDUUUU.RDLU"},
      {"the only mode",
       [] {
         return std::vector<ModeEntry>{{0x13, 320, 200, 8}};
       },
       0, "DU.RDL"},
      {"glyphs inked in their bottom row", LongTable, 0, "DDDD", true},
  };
}

class MenuOverLast : public Menu, public ::testing::WithParamInterface<OverLastCase> {
 protected:
  // The frame's texts in the view of the moment.
  std::vector<Item> Items(const std::vector<ModeEntry>& table, int sel) {
    return MenuFrame(table, sel, emulated, adapterInfo);
  }
};

// Each key's frame composed over the one before and shown with ShowMenu:
// `work` and the screen both hold the frame composed from nothing.
TEST_P(MenuOverLast, EqualsTheWholeFrame) {
  const OverLastCase& c = GetParam();
  const std::vector<ModeEntry> table = c.table();
  SetTable(table);
  if (c.inkedBottomRows)  // the sheet line of glyph row 9 in each of the three cell rows
    for (int cellRow = 0; cellRow < 3; ++cellRow)
      host::FillMemory(sheet.segment, static_cast<uint16_t>((cellRow * kCellPitchY + kGlyphRows) * kImageWidth),
                       kImageWidth, 15);
  host::FillMemory(kVgaMemory, 0, kImageBytes, 0xEE);
  uint16_t sel = c.first;
  std::vector<uint8_t> expected = Expected(Items(table, sel));
  ASSERT_EQ(Frame(sel), expected);
  ShowMenu();
  ASSERT_EQ(host::PeekBytes(kVgaMemory, 0, kImageBytes), expected);
  for (const char* k = c.keys; *k; ++k) {
    SCOPED_TRACE(::testing::Message() << "key " << (k - c.keys + 1) << " (" << *k << ")");
    if (*k == 'D' && sel + 1u < table.size()) ++sel;
    if (*k == 'U' && sel > 0) --sel;
    if (*k == 'R') emulated = true;
    if (*k == 'L') emulated = false;
    DrawMenu(sel, true);
    ShowMenu();
    expected = Expected(Items(table, sel));
    EXPECT_EQ(host::PeekBytes(work.segment, 0, kImageBytes), expected);
    EXPECT_EQ(host::PeekBytes(kVgaMemory, 0, kImageBytes), expected);
    EXPECT_EQ(host::PeekBytes(work.segment, kImageBytes, 1)[0], 0xEE);  // nothing past the image
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuOverLast, ::testing::ValuesIn(OverLastCases()), rows::ByName());

// Over a changed sheet the frame is composed from nothing: the title, the
// hint and the adapter line show the new glyphs too.
TEST_F(Menu, OverTheLastFrameAChangedSheetRedrawsEverything) {
  SetTable({{0x13, 320, 200, 8}, {0x101, 640, 480, 8}});
  const std::vector<Item> first = {kTitle,
                                   kRealHint,
                                   Row("320x200x8bit", 6, 0),
                                   Row("640x480x8bit", 7, 1),
                                   {"VESA 2", 0, 180, 200},
                                   {"4Mb ram", 268, 180, 200}};
  EXPECT_EQ(Frame(0), Expected(first));
  ShowMenu();
  // A hole in every row of the cell of E, a letter of the title and the hint.
  for (int k = 1; k <= 9; ++k) host::FillMemory(sheet.segment, static_cast<uint16_t>(k * 320 + 4 * 13 + 4), 1, 0);
  DrawMenu(1, true);
  const std::vector<Item> second = {kTitle,
                                    kRealHint,
                                    Row("320x200x8bit", 5, 1),
                                    Row("640x480x8bit", 6, 0),
                                    {"VESA 2", 0, 180, 200},
                                    {"4Mb ram", 268, 180, 200}};
  EXPECT_EQ(host::PeekBytes(work.segment, 0, kImageBytes), Expected(second));
  ShowMenu();
  EXPECT_EQ(host::PeekBytes(kVgaMemory, 0, kImageBytes), Expected(second));
}

}  // namespace
