// The bitmap-font text over synthetic glyph sheets: which sheet bytes each
// character reads, where the glyph box lands, the clipping at row 199 and
// column 319, and both operations against a renderer written from the
// drawing rules.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "hostpc.h"

namespace {

constexpr int kW = 320;

using Image = std::vector<uint8_t>;  // a whole 64 KiB block

// A glyph as read or drawn: [k - 1][j - 1] for glyph row k, column j.
using Mask = std::array<std::array<bool, 8>, 9>;

TextView View(const std::string& s) { return TextView{s.data(), static_cast<uint8_t>(s.size())}; }

// A sheet in which every byte is ink (a random non-zero value) or
// background at random, so that any 8x9 window tells where it was read.
Image RandomSheet(uint32_t seed) {
  std::mt19937 rng(seed);
  Image s(kBlockBytes);
  for (uint8_t& b : s) b = (rng() & 1) ? static_cast<uint8_t>(1 + rng() % 255) : 0;
  return s;
}

// The ink of the 8x9 sheet area whose top left pixel is (row, column).
Mask SheetWindow(const Image& sheet, int row, int column) {
  Mask m{};
  for (int k = 0; k < 9; ++k)
    for (int j = 0; j < 8; ++j) m[k][j] = sheet[(row + k) * kW + column + j] != 0;
  return m;
}

// ---- The renderer written from the rules -----------------------------------

void Render(Image& target, const Image& sheet, const std::string& text, int x, int y, uint8_t colour, bool inverse) {
  std::optional<GlyphCell> inForce;
  int pen = x;
  for (const char ch : text) {
    const uint8_t code = UpperCase(static_cast<uint8_t>(ch));
    if (code != ' ') {
      if (HasCell(code)) inForce = CellOf(code);
      if (inForce)
        for (int j = 1; j <= kGlyphColumns; ++j)
          for (int k = 1; k <= kGlyphRows; ++k) {
            const bool ink = sheet[(inForce->cy + k) * kW + inForce->cx + j] != 0;
            const int row = y + k, column = pen + j;
            if (ink != inverse && row >= 0 && row <= kGlyphLastRow && column >= 0 && column <= kGlyphLastColumn)
              target[row * kW + column] = colour;
          }
    }
    pen += kPenAdvance;
  }
}

// ---- Fixture ---------------------------------------------------------------

using DrawFn = void (*)(TextView, int16_t, int16_t, Segment, Segment, uint8_t);

struct Op {
  const char* name;
  DrawFn draw;
  bool inverse;
};
const Op kOps[] = {{"DrawText", DrawText, false}, {"DrawTextInverse", DrawTextInverse, true}};

class Font : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    AllocSheet();
    AllocWork();
    UseSheet(RandomSheet(1));
    UseTarget(Noise(kBlockBytes, 2));
  }
  void UseSheet(const Image& s) {
    sheet_ = s;
    PutBlock(sheet.segment, s);
  }
  void UseTarget(const Image& t) {
    target_ = t;
    PutBlock(work.segment, t);
  }
  // Draws, and checks that the sheet was left as it was and the DAC untouched.
  Image Draw(const Op& op, const std::string& text, int16_t x, int16_t y, uint8_t colour) {
    PutBlock(work.segment, target_);
    host::ClearPortLog();
    op.draw(View(text), x, y, sheet.segment, work.segment, colour);
    EXPECT_TRUE(host::PortLog().empty());
    EXPECT_EQ(Difference(BlockOf(sheet.segment), sheet_), "");
    return BlockOf(work.segment);
  }
  Image Expected(const Op& op, const std::string& text, int x, int y, uint8_t colour) const {
    Image t = target_;
    Render(t, sheet_, text, x, y, colour, op.inverse);
    return t;
  }
  // The glyph a single-character DrawText at (50, 60) puts down, on a
  // target that holds no byte of the colour.
  Mask DrawnGlyph(const std::string& ch) {
    UseTarget(Image(kBlockBytes, 0x00));
    const Image t = Draw(kOps[0], ch, 50, 60, 0xC3);
    Mask m{};
    for (int k = 0; k < 9; ++k)
      for (int j = 0; j < 8; ++j) m[k][j] = t[(61 + k) * kW + 51 + j] == 0xC3;
    return m;
  }

  Image sheet_, target_;
};

// ---- Which sheet bytes a character reads -----------------------------------

TEST_F(Font, LowerCaseLettersDrawTheUpperCaseGlyphs) {
  for (char c = 'a'; c <= 'z'; ++c) {
    SCOPED_TRACE(c);
    for (const Op& op : kOps) {
      SCOPED_TRACE(op.name);
      const Image lower = Draw(op, std::string(1, c), 30, 40, 9);
      EXPECT_EQ(Difference(lower, Draw(op, std::string(1, static_cast<char>(c - 32)), 30, 40, 9)), "");
      EXPECT_NE(Difference(lower, target_), "");  // it did draw
    }
  }
}

TEST_F(Font, DigitZeroAndColonReadCellNineOfCellRowTwo) {
  const Mask cell9 = SheetWindow(sheet_, 23, 118);  // origin (117, 22)
  EXPECT_EQ(DrawnGlyph("0"), cell9);
  EXPECT_EQ(DrawnGlyph(":"), cell9);
  EXPECT_NE(DrawnGlyph("9"), cell9);  // cell 8
  EXPECT_EQ(DrawnGlyph("9"), SheetWindow(sheet_, 23, 105));
}

// Where each code's glyph lies on the sheet, as rows and columns of the
// sheet: the cells of the three cell rows, and for the codes below 31h the
// areas off the grid that the same offset rule reaches.
TEST_F(Font, EveryCodeReadsTheSheetAreaItsCellImplies) {
  struct Case {
    uint8_t code;
    int row, column;  // first sheet row and column of the glyph
  } cases[] = {
      {'A', 1, 1},     {'B', 1, 14},    {'X', 1, 300},   {'Y', 12, 1},    {'Z', 12, 14},   {0x5B, 12, 27},
      {0x60, 12, 92},  {'1', 23, 1},    {'5', 23, 53},   {0x3B, 23, 131}, {0x3F, 23, 183}, {0x40, 23, 196},
      {0x2D, 22, 269}, {0x2E, 22, 282}, {0x2F, 22, 295}, {0x21, 22, 113}, {0x19, 22, 9},   {0x1F, 22, 87},
      {0x00, 21, 4},   {0x01, 21, 17},  {0x0A, 21, 134}, {0x17, 21, 303},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << std::hex << int{c.code});
    EXPECT_EQ(DrawnGlyph(std::string(1, static_cast<char>(c.code))), SheetWindow(sheet_, c.row, c.column));
  }
}

// 18h: glyph columns 1..4 from sheet columns 316..319 of rows 21..29,
// columns 5..8 from sheet columns 0..3 of rows 22..30.
TEST_F(Font, Code18hReadsAcrossTheSheetsRowEnd) {
  Mask expected{};
  for (int k = 0; k < 9; ++k)
    for (int j = 0; j < 8; ++j)
      expected[k][j] = j < 4 ? sheet_[(21 + k) * kW + 316 + j] != 0 : sheet_[(22 + k) * kW + (j - 4)] != 0;
  EXPECT_EQ(DrawnGlyph(std::string(1, '\x18')), expected);
}

// ---- Spaces, and codes from 7Bh on ------------------------------------------

TEST_F(Font, SpacesDrawNothingButMoveThePen) {
  for (const Op& op : kOps) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(Difference(Draw(op, "", 40, 40, 7), target_), "");
    EXPECT_EQ(Difference(Draw(op, " ", 40, 40, 7), target_), "");
    EXPECT_EQ(Difference(Draw(op, std::string(30, ' '), 40, 40, 7), target_), "");
    // "A A": the second A 14 pixels on; the columns between stay as they were.
    Image expected = target_;
    for (const int x : {40, 54}) {
      Image one = Draw(op, "A", static_cast<int16_t>(x), 40, 7);
      for (size_t i = 0; i < kBlockBytes; ++i)
        if (one[i] != target_[i]) expected[i] = one[i];
    }
    const Image both = Draw(op, "A A", 40, 40, 7);
    EXPECT_EQ(Difference(both, expected), "");
    for (int row = 41; row <= 49; ++row)
      for (int column = 49; column <= 54; ++column)
        EXPECT_EQ(both[row * kW + column], target_[row * kW + column]) << row << "," << column;
  }
}

// A code from 7Bh on draws the glyph of the nearest preceding character
// with a cell of its own; with none before it, it draws nothing.  Either
// way the pen moves on.
TEST_F(Font, CodesFrom7BhRepeatTheCellInForce) {
  struct Case {
    std::string text;
    std::string same;  // the text with every code from 7Bh on written out
  } cases[] = {
      {"A\x7B", "AA"},
      {"a\x7B", "AA"},
      {"A \xFF", "A A"},
      {"A  \x80\x80", "A  AA"},
      {"AB\x7E", "ABB"},
      {"A9\xC0:", "A990"},
      {"\x7B", " "},
      {" \x7B"
       "A",
       "  A"},
      {"\xFF\xFF"
       "B\x7F",
       "  BB"},
      {"-\x7B", "--"},
      {std::string("\0\x90", 2), std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    for (const Op& op : kOps) {
      SCOPED_TRACE(op.name);
      EXPECT_EQ(Difference(Draw(op, c.text, 20, 30, 200), Draw(op, c.same, 20, 30, 200)), "");
    }
  }
}

// ---- Where the box lands, and the clipping ---------------------------------

class FontBox : public Font {
 protected:
  // A sheet of background only: DrawTextInverse then writes every pixel of
  // every glyph box that lies inside the clipping bounds.
  void SetUp() override {
    Font::SetUp();
    UseSheet(Image(kBlockBytes, 0));
  }
  // The pixels written, as a set of (row, column).
  std::vector<std::pair<int, int>> Written(const std::string& text, int16_t x, int16_t y) {
    const Image t = Draw(kOps[1], text, x, y, 0xAB);
    std::vector<std::pair<int, int>> w;
    for (int i = 0; i < 64000; ++i)
      if (t[i] != target_[i]) w.push_back({i / kW, i % kW});
    EXPECT_EQ(Difference(Image(t.begin() + 64000, t.end()), Image(target_.begin() + 64000, target_.end())), "");
    return w;
  }
  static std::vector<std::pair<int, int>> Rect(int r0, int r1, int c0, int c1) {
    std::vector<std::pair<int, int>> w;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) w.push_back({r, c});
    return w;
  }
  void SetUpTarget() {
    Image t = Noise(kBlockBytes, 3);
    for (uint8_t& b : t)
      if (b == 0xAB) b = 0;  // no pixel holds the colour beforehand
    UseTarget(t);
  }
};

TEST_F(FontBox, BoxesAreClippedAtRow199AndColumn319) {
  SetUpTarget();
  struct Case {
    int16_t x, y;
    int r0, r1, c0, c1;  // the rectangle written; r0 > r1 for none
  } cases[] = {
      {100, 100, 101, 109, 101, 108},  // wholly inside
      {310, 100, 101, 109, 311, 318},  // box 311..318: all of it
      {311, 100, 101, 109, 312, 318},  // box 312..319: without its last column
      {317, 100, 101, 109, 318, 318},  //
      {318, 100, 1, 0, 0, 0},          // box 319..326: nothing
      {100, 189, 190, 198, 101, 108},  // rows 190..198: all of it
      {100, 190, 191, 198, 101, 108},  // rows 191..199: without the last row
      {100, 198, 1, 0, 0, 0},          // rows 199..207: nothing
      {311, 190, 191, 198, 312, 318},  // the corner
      {-8, 100, 101, 109, 0, 0},       // box -7..0: column 0 only
      {-9, 100, 1, 0, 0, 0},           // box -8..-1: nothing
      {-3, -3, 0, 6, 0, 5},            // partly above and left
      {100, -10, 1, 0, 0, 0},          // wholly above
      {100, -9, 0, 0, 101, 108},       // rows -8..0
      {0, 0, 1, 9, 1, 8},              // from (1, 1): row 0 and column 0 untouched
      {32760, 100, 1, 0, 0, 0},        // far right
      {-32768, 100, 1, 0, 0, 0},       // far left
      {100, 32767, 1, 0, 0, 0},        // far below
      {100, -32768, 1, 0, 0, 0},       // far above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(Written("A", c.x, c.y), Rect(c.r0, c.r1, c.c0, c.c1));
  }
}

TEST_F(FontBox, TextAtTheOriginLeavesRowZeroAndColumnZero) {
  SetUpTarget();
  EXPECT_EQ(Written("HELLO", 0, 0), Rect(1, 9, 1, 36));  // 5 characters span 7n + 1 columns
}

TEST_F(FontBox, FortyFiveCharactersAtFiveStopAtColumn318) {
  SetUpTarget();
  EXPECT_EQ(Written(std::string(45, 'M'), 5, 50), Rect(51, 59, 6, 318));  // the span would be 6..321
}

// ---- What is written -------------------------------------------------------

// Neighbouring boxes share a column: in DrawText it takes the colour where
// either glyph has ink, in DrawTextInverse where either has background.
TEST_F(Font, SharedColumnsCombineBothNeighbours) {
  Image s(kBlockBytes, 0);
  const bool aLast[9] = {1, 1, 0, 0, 1, 0, 1, 0, 0};   // A's glyph column 8
  const bool bFirst[9] = {1, 0, 1, 0, 1, 1, 0, 0, 0};  // B's glyph column 1
  for (int k = 1; k <= 9; ++k) {
    s[k * kW + 8] = aLast[k - 1] ? 0x0F : 0;
    s[k * kW + 13 + 1] = bFirst[k - 1] ? 0x0F : 0;
  }
  UseSheet(s);
  for (const Op& op : kOps) {
    SCOPED_TRACE(op.name);
    const Image t = Draw(op, "AB", 60, 70, 0x99);
    for (int k = 1; k <= 9; ++k) {
      const bool written = op.inverse ? (!aLast[k - 1] || !bFirst[k - 1]) : (aLast[k - 1] || bFirst[k - 1]);
      const int at = (70 + k) * kW + 68;
      EXPECT_EQ(t[at], written ? 0x99 : target_[at]) << "glyph row " << k;
    }
    EXPECT_EQ(Difference(t, Expected(op, "AB", 60, 70, 0x99)), "");
  }
}

TEST_F(Font, AnyNonZeroSheetByteIsInk) {
  Image s(kBlockBytes, 0);
  int v = 0;
  for (int k = 1; k <= 9; ++k)
    for (int j = 1; j <= 8; ++j) s[k * kW + j] = static_cast<uint8_t>(++v == 72 ? 0xFF : v == 71 ? 0x80 : v);
  UseSheet(s);
  UseTarget(Image(kBlockBytes, 0x21));
  const Image ink = Draw(kOps[0], "A", 0, 0, 0x42);
  const Image background = Draw(kOps[1], "A", 0, 0, 0x42);
  for (int row = 1; row <= 9; ++row)
    for (int column = 1; column <= 8; ++column) {
      EXPECT_EQ(ink[row * kW + column], 0x42);
      EXPECT_EQ(background[row * kW + column], 0x21);
    }
}

TEST_F(Font, ColourZeroIsWrittenLikeAnyOther) {
  UseTarget(Image(kBlockBytes, 0x55));
  for (const Op& op : kOps) {
    SCOPED_TRACE(op.name);
    const Image t = Draw(op, "Zero 0", 10, 10, 0);
    EXPECT_EQ(Difference(t, Expected(op, "Zero 0", 10, 10, 0)), "");
    EXPECT_NE(Difference(t, target_), "");
  }
}

// Nothing the target held before decides what is written: over different
// contents, exactly the rule's pixels take the colour and the rest stay.
TEST_F(Font, NeitherOperationReadsTheTarget) {
  for (const uint32_t seed : {10, 11}) {
    for (const Image& before : {Noise(kBlockBytes, seed), Image(kBlockBytes, 0x77), Image(kBlockBytes, 0x00)}) {
      UseTarget(before);
      for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(
            Difference(Draw(op, "Mode 1024x768x32", 12, 34, 0x77), Expected(op, "Mode 1024x768x32", 12, 34, 0x77)), "");
      }
    }
  }
}

// Random texts over every code, at positions in and around the image, in
// both operations, against the renderer written from the rules.
// A call with random arguments: `length` characters over every code, a
// position in and around the image, a colour and one of the operations.
struct RandomCall {
  const Op* op;
  std::string text;
  int16_t x, y;
  uint8_t colour;
};

RandomCall MakeRandomCall(std::mt19937& rng, size_t length) {
  const std::string common = "ABCXYZabcxyz0123456789:;<=>?@[\\]^_`-./ !*";
  RandomCall c;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t kind = rng() % 10;
    c.text += kind < 6   ? common[rng() % common.size()]
              : kind < 8 ? static_cast<char>(kCellCodes + rng() % 0x85)
                         : static_cast<char>(rng() % kCellCodes);
  }
  c.x = static_cast<int16_t>(static_cast<int>(rng() % 400) - 40);
  c.y = static_cast<int16_t>(static_cast<int>(rng() % 230) - 15);
  c.colour = static_cast<uint8_t>(rng());
  c.op = &kOps[rng() % 2];
  return c;
}

std::ostream& operator<<(std::ostream& os, const RandomCall& c) {
  return os << c.op->name << " " << ::testing::PrintToString(c.text) << " at (" << c.x << ", " << c.y << ") colour "
            << int{c.colour};
}

TEST_F(Font, RandomTextsMatchTheRules) {
  std::mt19937 rng(12345);
  for (int n = 0; n < 400; ++n) {
    if (n % 100 == 0) UseSheet(RandomSheet(100 + n));
    UseTarget(Noise(kBlockBytes, 200 + n));
    const RandomCall c = MakeRandomCall(rng, n % 50 == 0 ? 255 : rng() % 40);
    SCOPED_TRACE(::testing::Message() << c);
    ASSERT_EQ(Difference(Draw(*c.op, c.text, c.x, c.y, c.colour), Expected(*c.op, c.text, c.x, c.y, c.colour)), "");
  }
}

// The same inside glyph batches (ink and background drawn from the lists
// made from the sheet), several texts per batch, the sheet changed between
// some batches.
TEST_F(Font, RandomTextsInABatchMatchTheRules) {
  std::mt19937 rng(54321);
  for (int batch = 0; batch < 40; ++batch) {
    if (batch % 8 == 0) UseSheet(RandomSheet(500 + batch));
    BeginGlyphBatch(sheet.segment);
    for (int n = 0; n < 10; ++n) {
      UseTarget(Noise(kBlockBytes, 600 + 10 * batch + n));
      const RandomCall c = MakeRandomCall(rng, rng() % 40);
      SCOPED_TRACE(::testing::Message() << c);
      ASSERT_EQ(Difference(Draw(*c.op, c.text, c.x, c.y, c.colour), Expected(*c.op, c.text, c.x, c.y, c.colour)), "");
    }
    EndGlyphBatch();
  }
}

// With the sheet as its own target every character reads the sheet as the
// characters before it (and its own earlier columns) left it.
TEST_F(Font, DrawingIntoTheSheetItselfReadsWhatEarlierWritesLeft) {
  std::mt19937 rng(777);
  for (int n = 0; n < 60; ++n) {
    Image s = RandomSheet(300 + n);
    PutBlock(sheet.segment, s);
    std::string text;
    for (size_t i = rng() % 30; i > 0; --i) text += static_cast<char>(0x21 + rng() % 0x40);
    const int16_t x = static_cast<int16_t>(static_cast<int>(rng() % 330) - 10);
    const int16_t y = static_cast<int16_t>(static_cast<int>(rng() % 45) - 10);  // over the glyph rows
    const uint8_t colour = (n & 1) ? 0 : static_cast<uint8_t>(1 + rng() % 255);
    const Op& op = kOps[n % 4 < 2 ? 0 : 1];
    SCOPED_TRACE(::testing::Message() << op.name << " " << ::testing::PrintToString(text) << " at (" << x << ", " << y
                                      << ") colour " << int{colour});
    op.draw(View(text), x, y, sheet.segment, sheet.segment, colour);
    Render(s, s, text, x, y, colour, op.inverse);
    ASSERT_EQ(Difference(BlockOf(sheet.segment), s), "");
  }
}

}  // namespace
