// modetest from its entry to its end on the simulated PC: the test card on
// the screen of every kind of mode, against the card as it is defined here
// pixel by pixel, and every way a run ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostpc.h"
#include "modetest/modetest.h"
#include "tests/support/offered_modes.h"
#include "tests/support/rows.h"
#include "tests/support/vmode_cfg.h"

namespace {

using rows::PrintTo;

// ---- The card, as the screen must show it ----------------------------------
// On a card of cw x ch pixels (the mode's size, or half of it rounded down
// in the halved view, each pixel then 2 x 2 on the screen, the rest black):
// white on the outermost rows and columns, four ramps in the rows whose
// eighth of the height is 2, 3, 4 or 5 (red, green, blue, white) at level
// x * 256 / cw, black elsewhere.  8 bits: ramp r at
// level t is palette entry 64 r + t / 4, white is 255; direct colour: each
// component the level's top bits.

// A pixel as the screen shows it: a palette index, or three components.
struct Pixel {
  uint8_t v[3];
  bool operator==(const Pixel&) const = default;
};

Pixel CardPixel(int x, int y, const host::Picture& p, bool halved) {
  const int s = halved ? 2 : 1, cw = p.width / s, ch = p.height / s, cx = x / s, cy = y / s;
  int ramp = -1, level = 255;  // -1: black
  if (cx < cw && cy < ch) {
    const int eighth = cy * 8 / ch;
    if (cx == 0 || cy == 0 || cx == cw - 1 || cy == ch - 1) {
      ramp = 3;
    } else if (eighth >= 2 && eighth <= 5) {
      ramp = eighth - 2;
      level = cx * 256 / cw;
    }
  }
  Pixel out{};
  if (ramp < 0) return out;
  if (p.bitsPerPixel == 8) {
    out.v[0] = static_cast<uint8_t>(ramp * 64 + level / 4);
    return out;
  }
  for (int c = 0; c < 3; ++c)
    if (ramp == c || ramp == 3) out.v[c] = static_cast<uint8_t>(level >> (8 - p.sizes[c]));
  return out;
}

// The first pixel where the screen differs from the card, or "".
std::string CardDifference(const host::Picture& p, bool halved) {
  const int channels = p.bitsPerPixel == 8 ? 1 : 3;
  int wrong = 0;
  std::string first;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      Pixel shown{};
      std::memcpy(shown.v, &p.pixels[(static_cast<size_t>(y) * p.width + x) * channels], channels);
      const Pixel want = CardPixel(x, y, p, halved);
      if (shown == want) continue;
      if (wrong++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(shown.v[0]) + "," +
                std::to_string(shown.v[1]) + "," + std::to_string(shown.v[2]) + " instead of " +
                std::to_string(want.v[0]) + "," + std::to_string(want.v[1]) + "," + std::to_string(want.v[2]);
    }
  if (p.bitsPerPixel == 8)
    for (int i = 0; i < 256; ++i) {
      const int ramp = i / 64, level = i % 64;
      for (int c = 0; c < 3; ++c)
        if (p.dac[3 * i + c] != (ramp == c || ramp == 3 ? level : 0))
          return "DAC entry " + std::to_string(i) + " is not the card's palette";
    }
  return wrong ? std::to_string(wrong) + " pixels differ, the first " + first : "";
}

// ---- Runs -------------------------------------------------------------------

// Each picture as the screen showed it when it was announced.
struct Outcome {
  host::RunResult result;
  std::vector<host::Picture> pictures;
};

Outcome RunModeTest(const std::string& tail, const std::string& keys = "", bool keyEachPicture = true) {
  Outcome run;
  host::SetCommandTail(tail);
  host::QueueKeys(keys);
  host::SetAnnounceHook([&](uint16_t) {
    run.pictures.push_back(host::ShownPicture());
    if (keyEachPicture && host::KeysLeft() == 0) host::QueueKeys(" ");
  });
  run.result = host::RunProgram(ModeTestMain);
  host::SetAnnounceHook(nullptr);
  return run;
}

std::string Record(int32_t mode, int32_t width, int32_t height, int32_t bpp, uint8_t emulated) {
  return vmode_cfg::Record(ModeEntry{mode, width, height, bpp}, emulated != 0);
}

int SetModeCalls() {
  int n = 0;
  for (const host::IntEvent& e : host::IntLog()) n += e.vector == 0x10 && e.in.ax == kVbeSetMode;
  return n;
}

class ModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    dir_ = std::filesystem::temp_directory_path() / ("modetest-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    host::SetFileDirectory(dir_.string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// ---- Kinds of mode: the card on each --------------------------------------

// A mode block with its layout spelt out: the banked line length and
// masks, and VBE 3.0's for the linear frame buffer.
host::ModeBlock Block(uint16_t width, uint16_t height, uint8_t bpp, uint16_t pitch, uint16_t linPitch,
                      std::vector<uint8_t> masks, std::vector<uint8_t> linMasks) {
  host::ModeBlock b = host::MakeModeBlock(kAttrUsable, width, height, bpp);
  VbeModeBlock m = host::Fields(b);
  m.bytesPerLine = pitch;
  m.linBytesPerLine = linPitch;
  masks.resize(6);
  linMasks.resize(6);
  std::memcpy(&m.redSize, masks.data(), 6);
  std::memcpy(&m.linRedSize, linMasks.data(), 6);
  std::memcpy(b.data(), &m, sizeof m);
  return b;
}

struct Kind {
  const char* name;
  uint16_t version;  // of the controller block
  host::ModeBlock block;
  bool v86 = false;  // drawn through window A
};

std::vector<Kind> Kinds() {
  const std::vector<uint8_t> rgb565{5, 11, 6, 5, 5, 0}, bgr888{8, 0, 8, 8, 8, 16}, garbage{3, 1, 7, 9, 2, 30};
  return {
      {"8 bits 640x480", 0x0200, Block(640, 480, 8, 640, 0, {}, {})},
      {"15 bits 320x200", 0x0200, Block(320, 200, 15, 640, 0, {5, 10, 5, 5, 5, 0}, {})},
      {"16 bits, odd size 641x479, pitch 1408", 0x0200, Block(641, 479, 16, 1408, 0, rgb565, {})},
      {"24 bits, blue highest, pitch 2048", 0x0200, Block(640, 480, 24, 2048, 0, bgr888, {})},
      {"32 bits, red lowest", 0x0200, Block(800, 600, 32, 3200, 0, bgr888, {})},
      // VBE 2.0 knows no lin* fields: what they hold is not looked at.
      {"VBE 2.0 with junk in the VBE 3.0 fields", 0x0200, Block(640, 480, 16, 1280, 1664, rgb565, garbage)},
      // VBE 3.0: the layout with the linear frame buffer is the lin* one.
      {"VBE 3.0 line and masks of the linear frame buffer", 0x0300, Block(640, 480, 32, 1280, 2816, garbage, bgr888)},
      {"window A in virtual 8086 mode, 16 bits", 0x0300, Block(800, 600, 16, 1664, 1600, rgb565, garbage), true},
      {"window A in virtual 8086 mode, 24 bits crossing windows", 0x0200, Block(1024, 768, 24, 3072, 0, bgr888, {}),
       true},
  };
}

class ModeKind : public ModeTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(ModeKind, BothViewsShowTheCard) {
  const Kind& k = GetParam();
  host::AdapterProfile card = host::VbeProfile(k.version, 256, 0);
  host::AddMode(card, 0x111, k.block);
  host::SetAdapter(card);
  host::SetVirtual8086(k.v86);
  const VbeModeBlock b = host::Fields(k.block);
  for (uint8_t halved = 0; halved < 2; ++halved) {
    SCOPED_TRACE(halved ? "halved view" : "real view");
    host::WriteHostFile("VMODE.CFG", Record(0x111, b.width, b.height, b.bitsPerPixel, halved));
    host::ClearIntLog();
    const Outcome run = RunModeTest("");
    EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_EQ(CardDifference(run.pictures[0], halved), "");
    // The linear frame buffer unless the processor is in virtual 8086 mode.
    EXPECT_EQ(host::VbeLinear(), !k.v86);
    EXPECT_EQ(host::VideoMode(), kModeText);
    EXPECT_EQ(host::VbeMode(), -1);
    std::string line = "Mode 111h " + std::to_string(b.width) + "x" + std::to_string(b.height) + "x" +
                       std::to_string(b.bitsPerPixel) + ": shown";
    if (halved) line += " halved, " + std::to_string(b.width / 2) + "x" + std::to_string(b.height / 2);
    EXPECT_EQ(run.result.transcript, std::vector<std::string>{line});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModeKind, ::testing::ValuesIn(Kinds()), rows::ByName());

// The built-in mode 13h: through the video BIOS, also without VBE and in
// virtual 8086 mode (VGA memory lies below 1 MiB).
TEST_F(ModeTest, BuiltInMode13hWithoutVbe) {
  host::SetAdapter(host::NoVbeProfile());
  for (bool v86 : {false, true}) {
    host::SetVirtual8086(v86);
    host::WriteHostFile("VMODE.CFG", Record(0x13, 320, 200, 8, 1));
    host::ClearIntLog();
    const Outcome run = RunModeTest("");
    EXPECT_EQ(run.result.exitCode, kShown);
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_EQ(CardDifference(run.pictures[0], true), "");
    EXPECT_EQ(SetModeCalls(), 0);
    EXPECT_EQ(run.result.transcript, std::vector<std::string>{"Mode 13h 320x200x8: shown halved, 160x100"});
  }
}

// ---- Every offered mode of every captured card ----------------------------

struct Capture {
  const char* name;
};

std::vector<Capture> SmallCaptures() { return {{"svga_s3"}, {"qemu_lgpl_cirrus"}, {"dosboxx_svga_s3"}}; }

class CapturedCard : public ModeTest, public ::testing::WithParamInterface<Capture> {};

// /ALL: every mode of the menu's list in both views, each the card.
TEST_P(CapturedCard, AllShowsEveryOfferedModeInBothViews) {
  host::AdapterProfile card;
  std::string error;
  ASSERT_TRUE(host::LoadCaptureFile(
      VMODE_SOURCE_DIR "/tests/fixtures/captures/" + std::string(GetParam().name) + ".vbecap", card, error))
      << error;
  host::SetAdapter(card);
  const std::vector<offered_modes::Mode> modes = offered_modes::OfferedModes(card);
  const Outcome run = RunModeTest(" /ALL");
  EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
  ASSERT_EQ(run.pictures.size(), 2 * modes.size());
  for (size_t i = 0; i < run.pictures.size(); ++i) {
    const offered_modes::Mode& m = modes[i / 2];
    const host::Picture& p = run.pictures[i];
    SCOPED_TRACE("mode " + std::to_string(m.number) + (i % 2 ? " halved" : ""));
    EXPECT_EQ(std::vector<int>({p.width, p.height, p.bitsPerPixel}), std::vector<int>({m.width, m.height, m.bpp}));
    EXPECT_EQ(CardDifference(p, i % 2), "");
  }
  const std::string n = std::to_string(modes.size());
  EXPECT_EQ(run.result.transcript, std::vector<std::string>{n + " modes offered, " + std::to_string(2 * modes.size()) +
                                                            " views shown, 0 not shown"});
  EXPECT_EQ(host::Announced().size(), 2 * modes.size());
}

INSTANTIATE_TEST_SUITE_P(Captures, CapturedCard, ::testing::ValuesIn(SmallCaptures()), rows::ByNameAsWritten());

// ---- Every way a run ends ---------------------------------------------------

struct Ending {
  const char* name;
  std::string file;  // VMODE.CFG; "-" none
  std::string tail;
  uint8_t code;
  std::string line;
  bool vbe = true;
};

std::vector<Ending> Endings() {
  const std::string ok = Record(0x111, 640, 480, 16, 0);
  return {
      {"no VMODE.CFG", "-", "", kNoModeFile, "No VMODE.CFG: run MODESETU.COM first"},
      {"16 bytes", ok.substr(0, 16), "", kBadModeFile, "VMODE.CFG is shorter than 17 bytes: run MODESETU.COM again"},
      {"18 bytes", ok + "x", "", kBadModeFile, "VMODE.CFG is longer than 17 bytes: not a file MODESETU.COM wrote"},
      {"emulated 2", ok.substr(0, 16) + "\x02", "", kBadModeFile,
       "VMODE.CFG has a bad emulated byte: not a file MODESETU.COM wrote"},
      {"mode 0", Record(0, 640, 480, 16, 0), "", kNotOffered,
       "Mode 0h 640x480x16: not offered by this card: run MODESETU.COM again"},
      {"a mode the card lacks", Record(0x118, 1024, 768, 32, 0), "", kNotOffered,
       "Mode 118h 1024x768x32: not offered by this card: run MODESETU.COM again"},
      {"an offered number with another size", Record(0x111, 800, 600, 16, 0), "", kNotOffered,
       "Mode 111h 800x600x16: not offered by this card: run MODESETU.COM again"},
      // The reader refuses what no menu can list (a number past 1024 that would wrap to an offered one).
      {"a number past 1024 that wraps to an offered one", Record(0x10111, 640, 480, 16, 0), "", kBadModeFile,
       "VMODE.CFG names no mode MODESETU.COM can save: run MODESETU.COM again"},
      {"no VBE BIOS", ok, "", kNoVbe, "Mode 111h 640x480x16: no VESA BIOS", false},
      {"a word on the command line", ok, " /all now", kBadCommandLine, "Usage: MODETEST [/ALL] [SECONDS]"},
      {"more than an hour", ok, " 3601", kBadCommandLine, "Usage: MODETEST [/ALL] [SECONDS]"},
  };
}

class ModeEnding : public ModeTest, public ::testing::WithParamInterface<Ending> {};

// The line, the exit code, nothing set: the screen stays in text mode with
// what it held, the line below it.
TEST_P(ModeEnding, SaysWhyWithItsCode) {
  const Ending& c = GetParam();
  host::AdapterProfile card = c.vbe ? host::VbeProfile(0x0300, 256, 0) : host::NoVbeProfile();
  host::AddMode(card, 0x111, 640, 480, 16);
  host::SetAdapter(card);
  if (c.file != "-") host::WriteHostFile("VMODE.CFG", c.file);
  host::PutText(0, 0, "C:\\>MODETEST", 0x07);
  host::SetCursor(1, 0);
  const Outcome run = RunModeTest(c.tail);
  EXPECT_EQ(run.result.exitCode, c.code) << run.result.fault;
  EXPECT_TRUE(run.pictures.empty());
  EXPECT_EQ(SetModeCalls(), 0);
  EXPECT_EQ(host::VideoMode(), kModeText);
  EXPECT_EQ(run.result.transcript, (std::vector<std::string>{"C:\\>MODETEST", c.line}));
}

INSTANTIATE_TEST_SUITE_P(Endings, ModeEnding, ::testing::ValuesIn(Endings()), rows::ByName());

// 4F02h refused: the status in the line; /ALL goes on with the next mode.
TEST_F(ModeTest, RefusedModeSaysItsStatus) {
  host::AdapterProfile card = host::VbeProfile(0x0200, 64, 0);
  host::AddMode(card, 0x101, 640, 480, 8);
  host::AddMode(card, 0x111, 640, 480, 16);
  host::SetAdapter(card);
  host::RefuseSetMode(0x101, 0x014F);
  host::WriteHostFile("VMODE.CFG", Record(0x101, 640, 480, 8, 0));
  Outcome run = RunModeTest("");
  EXPECT_EQ(run.result.exitCode, kRefused);
  EXPECT_EQ(run.result.transcript,
            std::vector<std::string>{"Mode 101h 640x480x8: refused by the BIOS (4F02h status 14Fh)"});
  EXPECT_EQ(host::VideoMode(), kModeText);

  run = RunModeTest(" /ALL");
  EXPECT_EQ(run.result.exitCode, kRefused);
  EXPECT_EQ(run.pictures.size(), 4u);  // mode 13h and 111h, both views
  const std::vector<std::string> lines = {"Mode 101h 640x480x8: refused by the BIOS (4F02h status 14Fh)",
                                          "3 modes offered, 4 views shown, 2 not shown"};
  EXPECT_EQ(std::vector<std::string>(run.result.transcript.end() - 2, run.result.transcript.end()), lines);
}

// Virtual 8086 mode and a mode without a usable window: nothing is set.
TEST_F(ModeTest, NoWindowInVirtual8086Mode) {
  host::AdapterProfile card = host::VbeProfile(0x0200, 64, 0);
  host::ModeBlock b = host::MakeModeBlock(kAttrUsable, 640, 480, 8);
  b[offsetof(VbeModeBlock, windowA)] = kWindowExists | kWindowReadable;  // not writable
  host::AddMode(card, 0x101, b);
  host::SetAdapter(card);
  host::SetVirtual8086(true);
  host::WriteHostFile("VMODE.CFG", Record(0x101, 640, 480, 8, 0));
  const Outcome run = RunModeTest("");
  EXPECT_EQ(run.result.exitCode, kOutOfReach);
  EXPECT_EQ(SetModeCalls(), 0);
  EXPECT_EQ(run.result.transcript,
            std::vector<std::string>{"Mode 101h 640x480x8: frame buffer out of reach (memory manager, no VBE window)"});
}

// Held for the seconds given, without a key; an extended key is one key;
// Esc ends /ALL.
TEST_F(ModeTest, HeldForTheTimeOrAKey) {
  host::SetAdapter(host::StandardProfile());
  host::WriteHostFile("VMODE.CFG", Record(0x13, 320, 200, 8, 0));
  host::SetKeyPatience(UINT64_MAX, UINT64_MAX);
  Outcome run = RunModeTest(" 2", "", false);
  EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
  EXPECT_GE(host::ClockNs(), 36 * host::kTickNs);  // 2 s: 36.4 ticks
  EXPECT_LT(host::ClockNs(), 38 * host::kTickNs);

  run = RunModeTest(" /ALL", std::string("\0\x50", 2) + "x\x1b", false);
  EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
  EXPECT_EQ(run.pictures.size(), 3u);
  EXPECT_EQ(run.result.transcript.back(), "40 modes offered, 3 views shown, 0 not shown, stopped by Esc");
}

// Ctrl-C and Ctrl-Break are keys like any other, never a break that would
// end the program with a graphics mode on the screen (DOS's break checking
// on, as FreeDOS starts); redirected input that runs out is Esc.
TEST_F(ModeTest, BreakKeysAreKeysAndInputThatEndsIsEsc) {
  host::SetAdapter(host::StandardProfile());
  Outcome run = RunModeTest(" /ALL", "\x03");  // Ctrl-C at the first picture
  EXPECT_FALSE(run.result.endedByBreak);
  EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
  EXPECT_EQ(run.result.transcript.back(), "40 modes offered, 80 views shown, 0 not shown");

  host::QueueCtrlBreakAfterFrames(0);  // then a space for the first picture
  run = RunModeTest(" /ALL", " ");
  EXPECT_FALSE(run.result.endedByBreak);
  EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
  EXPECT_EQ(host::VideoMode(), kModeText);

  host::SetInputRedirected(true);
  run = RunModeTest(" /ALL", "  ", false);
  EXPECT_EQ(run.result.exitCode, kShown) << run.result.fault;
  EXPECT_EQ(run.pictures.size(), 3u);
  EXPECT_EQ(run.result.transcript.back(), "40 modes offered, 3 views shown, 0 not shown, stopped by Esc");
}

}  // namespace
