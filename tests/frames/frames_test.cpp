// modesetup on the svga_s3 capture through the previewer with the keys
// Right, Enter: the PNGs it writes, read back, against frames built here from
// the texts, places and colours each frame must show, and the palettes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "pcsim_lib.h"
#include "png_frame.h"
#include "tests/support/menu_items.h"
#include "tests/support/offered_modes.h"

namespace {

namespace fs = std::filesystem;

const std::string kAssets = std::string(VMODE_SOURCE_DIR) + "/assets";
const std::string kCapture = std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/captures/svga_s3.vbecap";

using namespace menu_items;

// The capture's controller block: "VESA", VBE 2.0, 32 blocks of 64 KiB.
const AdapterInfo kAdapter = Vesa(2, 2);
const std::string kIntro = "Initializing     Pleaze Chill";

// The modes a menu offers on a card, by the tests' one acceptance oracle.
using offered_modes::Mode;
using offered_modes::OfferedModes;

// The menu's table of those modes.
std::vector<ModeEntry> Table(const std::vector<Mode>& modes) {
  std::vector<ModeEntry> table;
  for (const Mode& m : modes) table.push_back({m.number, m.width, m.height, m.bpp});
  return table;
}

// The DAC of the menu on the 8-bit scale: the red-leading ramp in 0..127,
// the blue-leading one in 128..255.
std::vector<Rgb8> MenuPalette() {
  auto scale = [](int v) { return static_cast<uint8_t>((v * 255 + 31) / 63); };
  std::vector<Rgb8> p(256, Rgb8{0, 0, 0});
  for (int i = 1; i < 128; ++i) {
    const int s = static_cast<int>(std::lround(63 * std::sin(i * M_PI / 255))), h = i / 2;
    p[i] = {scale((h + s) / 2), scale(h), scale(h)};
    p[128 + i] = {scale(h), scale(h), scale((h + s) / 2)};
  }
  return p;
}

// Equal frames, or how many pixels differ and where the first one is.
::testing::AssertionResult SameFrame(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& expected) {
  if (shown.size() != expected.size())
    return ::testing::AssertionFailure() << shown.size() << " pixels, expected " << expected.size();
  size_t differ = 0, first = 0;
  for (size_t i = shown.size(); i-- > 0;) {
    if (shown[i] != expected[i]) {
      ++differ;
      first = i;
    }
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ, the first at x " << first % 320 << ", y "
                                       << first / 320 << ": " << int{shown[first]} << ", expected "
                                       << int{expected[first]};
}

class Frames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::copy_file(kAssets + "/VCFG.DAT", dir_->path / "VCFG.DAT");
    std::string error;
    ASSERT_TRUE(host::LoadCaptureFile(kCapture, card_, error)) << error;
    pcsim::Options o;
    o.entry = pcsim::ProgramEntry("modesetup");
    o.card = card_;
    ASSERT_TRUE(pcsim::ParseKeyScript("right enter", o.keys, error)) << error;
    o.directory = dir_->path.string();
    o.framesDir = (dir_->path / "frames").string();
    outcome_ = pcsim::Run(o);
    // The blur reads the byte just past the image; the expected intro is
    // blurred over the same value.
    pastImage_ = host::PeekBytes(work.segment, kImageBytes, 1)[0];
    shown_.clear();
    for (const pcsim::Frame& f : outcome_.frames) {
      PngFrame png;
      EXPECT_TRUE(ReadPngFrame(f.path, png)) << f.path;
      shown_.push_back(png);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(outcome_.run.fault, "");
    // The font sheet for the expected frames; they are drawn into scratch.
    host::Reset();
    host::WriteHostFile("vcfg.dat", ReadAsset("VCFG.DAT"));
    AllocScratch();
    AllocSheet();
    LoadPicture("vcfg.dat", sheet.segment);
  }

  static std::vector<uint8_t> Expected(const std::vector<Item>& items) {
    return DrawItems(items, sheet.segment, scratch.segment);
  }

  static std::vector<uint8_t> Menu(bool emulated) {
    return Expected(MenuFrame(Table(OfferedModes(card_)), 0, emulated, kAdapter));
  }

  static inline TempDir* dir_ = nullptr;
  static inline host::AdapterProfile card_;
  static inline pcsim::Outcome outcome_;
  static inline std::vector<PngFrame> shown_;
  static inline uint8_t pastImage_ = 0;
};

TEST_F(Frames, TheRunAndItsFrames) {
  EXPECT_EQ(outcome_.run.exitCode, 0);
  EXPECT_EQ(outcome_.run.transcript, std::vector<std::string>{"Settings saved."});
  // The intro, a menu for each of the three key bytes, then the 22 steps of the fade.
  ASSERT_EQ(shown_.size(), 4u + 22u);
  for (size_t i = 0; i < outcome_.frames.size(); ++i) {
    EXPECT_EQ(outcome_.frames[i].copy, i < 4) << i;
    char name[32];
    snprintf(name, sizeof name, "frame-%04zu.png", i + 1);
    EXPECT_EQ(fs::path(outcome_.frames[i].path).filename(), name);
  }
}

TEST_F(Frames, TheIntroGlows) {
  ASSERT_GE(shown_.size(), 1u);
  const TextView t{kIntro.data(), static_cast<uint8_t>(kIntro.size())};
  FillScreen(scratch.segment, 0);
  host::FillMemory(scratch.segment, kImageBytes, 1, pastImage_);
  DrawText(t, 63, 90, sheet.segment, scratch.segment, 127);
  BlurScreen(scratch.segment);
  DrawText(t, 63, 90, sheet.segment, scratch.segment, 127);
  EXPECT_TRUE(SameFrame(shown_[0].pixels, host::PeekBytes(scratch.segment, 0, kImageBytes)));
  EXPECT_EQ(shown_[0].palette, MenuPalette());
}

TEST_F(Frames, TheMenuInTheRealViewThenTheEmulatedView) {
  ASSERT_GE(shown_.size(), 4u);
  const std::vector<Mode> modes = OfferedModes(card_);
  ASSERT_GE(modes.size(), 7u);  // the lower half of the window is full
  EXPECT_EQ(Rows(Table(modes), 0, false)[0].text, "320x200x8bit");
  const std::vector<uint8_t> real = Menu(false);
  EXPECT_TRUE(SameFrame(shown_[1].pixels, real));
  EXPECT_TRUE(SameFrame(shown_[2].pixels, real));  // the 0 in front of Right: the same menu again
  EXPECT_TRUE(SameFrame(shown_[3].pixels, Menu(true)));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(shown_[i].palette, MenuPalette()) << i;
}

TEST_F(Frames, TheFadeTurnsTheBlackScreenWhiteThenDarker) {
  ASSERT_EQ(shown_.size(), 26u);
  const int kGrey[22] = {63, 61, 58, 55, 52, 49, 46, 43, 40, 37, 34, 31, 28, 25, 22, 19, 16, 13, 10, 7, 4, 1};
  for (int step = 0; step < 22; ++step) {
    SCOPED_TRACE("fade step " + std::to_string(step));
    const PngFrame& f = shown_[4 + step];
    EXPECT_TRUE(SameFrame(f.pixels, std::vector<uint8_t>(kImageBytes, 0)));
    const auto v = static_cast<uint8_t>((kGrey[step] * 255 + 31) / 63);
    EXPECT_EQ(f.palette.at(0), (Rgb8{v, v, v}));
  }
}

}  // namespace
