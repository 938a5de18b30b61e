// Checks of the glyph sheet writer and of the committed assets/VCFG.DAT.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/gfx/pcx_reference.h"
#include "vcfg.h"

namespace {

std::vector<std::uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Le16(const std::vector<std::uint8_t>& f, std::size_t at) { return f[at] | (f[at + 1] << 8); }

std::string_view Chars(const std::vector<std::uint8_t>& f) {
  return {reinterpret_cast<const char*>(f.data()), f.size()};
}

vcfg::Font Parse(const std::string& text) {
  std::istringstream in(text);
  return vcfg::ParseFont(in, "test");
}

class CommittedSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    font = vcfg::LoadFont(VCFG_FONT_TXT);
    file = ReadBytes(VCFG_DAT);
    ASSERT_GE(file.size(), 897u);
    pixels = pcxref::DecodeData(Chars(file));
  }
  // Every pixel of the glyph for `code` equals the sheet pixel at
  // (left + j, top + k), j and k counted from 1.
  void ExpectGlyphAt(char code, int left, int top) {
    const vcfg::Glyph* g = font.Find(static_cast<unsigned char>(code));
    ASSERT_NE(g, nullptr) << code;
    int inked = 0;
    for (int k = 1; k <= 9; ++k)
      for (int j = 1; j <= 8; ++j) {
        std::size_t off = static_cast<std::size_t>(top + k) * 320 + left + j;
        ASSERT_LT(off, pixels.size());
        EXPECT_EQ(pixels[off] != 0, g->Ink(j, k)) << code << " column " << j << " row " << k;
        inked += g->Ink(j, k);
      }
    EXPECT_GT(inked, 0) << code;
  }
  vcfg::Font font;
  std::vector<std::uint8_t> file, pixels;
};

TEST_F(CommittedSheet, EqualsWhatTheToolWritesNow) {
  std::vector<std::uint8_t> fresh = vcfg::MakeVcfg(font);
  ASSERT_EQ(file.size(), fresh.size()) << "assets/VCFG.DAT is stale: rebuild target vcfg_dat";
  for (std::size_t i = 0; i < file.size(); ++i)
    ASSERT_EQ(file[i], fresh[i]) << "first difference at byte " << i << ": rebuild target vcfg_dat";
}

TEST_F(CommittedSheet, HeaderAndTrailer) {
  EXPECT_EQ(file[0], 0x0A);         // ZSoft
  EXPECT_EQ(file[1], 5);            // version with 256-colour trailer
  EXPECT_EQ(file[2], 1);            // RLE
  EXPECT_EQ(file[3], 8);            // bits per pixel
  EXPECT_EQ(Le16(file, 4), 0u);     // xmin
  EXPECT_EQ(Le16(file, 6), 0u);     // ymin
  EXPECT_EQ(Le16(file, 8), 319u);   // xmax
  EXPECT_EQ(Le16(file, 10), 31u);   // ymax
  EXPECT_EQ(file[65], 1);           // planes
  EXPECT_EQ(Le16(file, 66), 320u);  // bytes per line
  EXPECT_EQ(file[file.size() - 769], 0x0C);
  const std::uint8_t* pal = &file[file.size() - 768];
  EXPECT_EQ(pal[0] | pal[1] | pal[2], 0);                           // background black
  EXPECT_TRUE(pal[45] == 255 && pal[46] == 255 && pal[47] == 255);  // ink 15 white
}

TEST_F(CommittedSheet, DataIsWholeLinesOfRunsWithinLines) {
  EXPECT_EQ(pixels.size(), 320u * 32u);
  std::size_t at = 0;  // decoded position
  for (std::size_t i = kPcxHeaderBytes; i < file.size() - kPcxTrailerBytes; ++i) {
    if (file[i] >= kPcxRunFlag) {
      int count = file[i] - kPcxRunFlag;
      ASSERT_GE(count, 1) << "empty run at byte " << i;
      ASSERT_LT(i + 1, file.size() - kPcxTrailerBytes) << "run count without value";
      EXPECT_EQ(at / 320, (at + count - 1) / 320) << "run crosses a line end at byte " << i;
      at += count;
      ++i;
    } else {
      ++at;
    }
  }
  for (std::uint8_t v : pixels) ASSERT_TRUE(v == 0 || v == vcfg::kInk);
}

TEST_F(CommittedSheet, GlyphsLieWhereTheCharacterMapReadsThem) {
  ExpectGlyphAt('A', 0, 0);     // cell 0 of cell row 0
  ExpectGlyphAt('0', 117, 22);  // cell 9 of cell row 2, also read for ':'
  ExpectGlyphAt('/', 294, 21);  // off-grid: sheet columns 295..302, rows 22..30
  vcfg::Cell colon = *vcfg::CellOf(':');
  EXPECT_EQ(colon.cx, 117);
  EXPECT_EQ(colon.cy, 22);
  vcfg::Cell slash = *vcfg::CellOf('/');
  EXPECT_EQ(vcfg::SheetOffset(slash, 1, 1), 22 * 320 + 295);
  EXPECT_EQ(vcfg::SheetOffset(slash, 8, 9), 30 * 320 + 302);
}

TEST(EncodePcx, RunsAreCutAtSixtyThreeAndAtLineEnds) {
  std::vector<std::uint8_t> px(2 * 100, 7);
  px[0] = 0xC5;  // a single high value must be a run of one
  std::vector<std::uint8_t> f = vcfg::EncodePcx(px, 100, 2, vcfg::SheetPalette());
  std::vector<std::uint8_t> data(f.begin() + kPcxHeaderBytes, f.end() - kPcxTrailerBytes);
  std::vector<std::uint8_t> want = {0xC1,      0xC5, 0xC0 | 63, 7, 0xC0 | 36, 7,  // line 0
                                    0xC0 | 63, 7,    0xC0 | 37, 7};               // line 1
  EXPECT_EQ(data, want);
}

TEST(BuildSheet, RejectsGlyphsTheMapCannotHold) {
  vcfg::Font full = vcfg::LoadFont(VCFG_FONT_TXT);
  std::string art =
      "........\n........\n...##...\n...##...\n........\n"
      "...##...\n...##...\n........\n........\n";
  vcfg::Font colon = full;
  colon.glyphs.push_back(Parse("char :\n" + art).glyphs[0]);
  EXPECT_THROW(vcfg::BuildSheet(colon), std::runtime_error);  // the cell of 0
  vcfg::Font bang = full;
  bang.glyphs.push_back(Parse("char !\n" + art).glyphs[0]);
  EXPECT_THROW(vcfg::BuildSheet(bang), std::runtime_error);  // lands on the box of 0
  vcfg::Font partial = Parse("char A\n" + art);
  EXPECT_THROW(vcfg::BuildSheet(partial), std::runtime_error);              // glyphs missing
  EXPECT_THROW(Parse("char a\n" + art), std::runtime_error);                // lower case
  EXPECT_THROW(Parse("char A\n" + art.substr(0, 27)), std::runtime_error);  // 3 rows only
}

TEST(DrawText, FollowsTheCharacterMap) {
  std::vector<std::uint8_t> sheet = vcfg::BuildSheet(vcfg::LoadFont(VCFG_FONT_TXT));
  vcfg::Screen a(64000, 0), b(64000, 0);
  vcfg::DrawText("a:", 10, 20, sheet, a, 9);
  vcfg::DrawText("A0", 10, 20, sheet, b, 9);
  EXPECT_EQ(a, b);
  vcfg::Screen c(64000, 0), d(64000, 0);
  vcfg::DrawText("A\xC4", 0, 0, sheet, c, 9);  // a code from 7Bh on repeats the cell in force
  vcfg::DrawText("AA", 0, 0, sheet, d, 9);
  EXPECT_EQ(c, d);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(c[x], 0) << x;  // row 0 untouched
}

}  // namespace
