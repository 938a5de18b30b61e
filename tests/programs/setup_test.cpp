// modesetup from its entry to its end on the simulated PC: the endings, the
// keys, the slots, the fade-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "hostpc.h"
#include "setup/setup.h"
#include "tests/support/menu_items.h"

namespace {

const std::string kBanner = "ZIRN Engine Setup V2 - video mode configuration - release " VMODE_VERSION;

using menu_items::ReadAsset;

// A card with modes 100h.. of distinct sizes; entry k of the table is mode 0FFh + k.
host::AdapterProfile Card(int modes) {
  host::AdapterProfile p = host::VbeProfile(0x0200, 64, 0);
  for (int i = 0; i < modes; ++i) host::AddMode(p, static_cast<uint16_t>(0x100 + i), 640 + 2 * i, 480 + i, 8);
  return p;
}

std::string Record(int32_t mode, int32_t w, int32_t h, int32_t bpp, bool emu) {
  std::string s;
  for (int32_t v : {mode, w, h, bpp})
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
  s.push_back(emu ? 1 : 0);
  return s;
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    host::WriteHostFile("vcfg.dat", ReadAsset("VCFG.DAT"));
    host::SetAdapter(Card(5));
  }
  host::RunResult Run(std::string_view keys) {
    host::QueueKeys(keys);
    return host::RunProgram(SetupMain);
  }
};

bool SetsMode(uint8_t mode) {
  for (const host::IntEvent& e : host::IntLog())
    if (e.vector == 0x10 && e.in.ax == mode) return true;
  return false;
}

TEST_F(Setup, WithoutTheFontPictureOnlyTheMessage) {
  host::Reset();
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{kBanner, "VCFG.DAT  file not found"}));
  EXPECT_FALSE(SetsMode(0x13));
  EXPECT_EQ(host::HeapAllocCount(), 0u);
  EXPECT_FALSE(host::HostFileExists("vmode.cfg"));
}

TEST_F(Setup, EnterAsTheFirstKeySavesModeThirteen) {
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record(0x13, 320, 200, 8, false));
  EXPECT_EQ(r.heapBlocksLeft, 0u);  // the slots are released
  EXPECT_EQ(host::VideoMode(), 0x03);
  // The message stands on black, in the foreground the console started with.
  EXPECT_EQ(host::ScreenCell(0, 0).attr, 0x07);
}

TEST_F(Setup, KeysMoveTheSelectionAndSwitchTheView) {
  struct Case {
    const char* name;
    std::string keys;
    int entry;  // table index saved
    bool emulated;
  } cases[] = {
      {"down twice", host::kKeyDown + host::kKeyDown + "\r", 2, false},
      {"down, right", host::kKeyDown + host::kKeyRight + "\r", 1, true},
      {"right then left", host::kKeyRight + host::kKeyLeft + "\r", 0, false},
      {"right twice stays emulated", host::kKeyRight + host::kKeyRight + "\r", 0, true},
      {"left in the real view", host::kKeyLeft + "\r", 0, false},
      {"letters P P H M", "PPHM\r", 1, true},
      {"letters then K", "MK\r", 0, false},
      {"lower-case letters do nothing", "ppmh\r", 0, false},
      {"up on the first entry", host::kKeyUp + "\r", 0, false},
      {"no wrap at the end", std::string(20, 'P') + "\r", 5, false},
      {"view switch keeps the selection", "PPPM\r", 3, true},
      {"Ctrl-C and other keys do nothing", "\x03\x01 q\r", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const host::RunResult r = Run(c.keys);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
    const std::string expected = c.entry == 0 ? Record(0x13, 320, 200, 8, c.emulated)
                                              : Record(0xFF + c.entry, 640 + 2 * (c.entry - 1),
                                                       480 + (c.entry - 1), 8, c.emulated);
    EXPECT_EQ(host::ReadHostFile("vmode.cfg"), expected);
    // One composition and at least one copy per key character, after the intro.
    EXPECT_EQ(r.framesShown, 1 + c.keys.size());
  }
}

TEST_F(Setup, EscTouchesNoFile) {
  for (bool hadFile : {false, true}) {
    SCOPED_TRACE(hadFile ? "with vmode.cfg" : "without vmode.cfg");
    SetUp();
    if (hadFile) host::WriteHostFile("vmode.cfg", "keep me, byte for byte");
    const host::RunResult r = Run(host::kKeyDown + "\x1b");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.transcript, (std::vector<std::string>{"Setup aborted."}));
    EXPECT_EQ(host::HostFileExists("vmode.cfg"), hadFile);
    if (hadFile) {
      EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "keep me, byte for byte");
    }
    EXPECT_EQ(r.heapBlocksLeft, 3u);  // left to DOS
  }
}

TEST_F(Setup, ReadOnlyModeFileGivesNoMessage) {
  host::WriteHostFile("vmode.cfg", "read-only", /*readOnly=*/true);
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.transcript.empty());
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "read-only");
  EXPECT_EQ(r.heapBlocksLeft, 0u);
}

TEST_F(Setup, AKeyPressedDuringTheIntroActsAfterTheFirstMenuFrame) {
  host::QueueKeysAfterFrames(0, "P");
  uint32_t framesAtFirstRead = 0;
  host::SetFrameHook([&](const uint8_t*, const uint8_t*) {
    if (framesAtFirstRead == 0 && host::KeysRead() == 1) framesAtFirstRead = host::FramesShown();
  });
  const host::RunResult r = Run("\r");
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record(0x100, 640, 480, 8, false));
  EXPECT_EQ(r.framesShown, 3u);  // intro, the first menu frame, the frame after P
}

TEST_F(Setup, FadeOutRunsInFullAfterEnterAndEsc) {
  for (const char* key : {"\r", "\x1b"}) {
    SCOPED_TRACE(key[0] == '\r' ? "Enter" : "Esc");
    SetUp();
    host::QueueKeys(key);
    // Each upload must be followed by a retrace wait: log the status reads.
    host::LogStatusReads(true);
    const host::RunResult r = host::RunProgram(SetupMain);
    EXPECT_EQ(r.exitCode, 0);
    // The fade is the last 22 uploads of all 256 entries; entry 0 of the
    // snapshot is black, so its red shows the brightness of each step.
    const auto& log = host::PortLog();
    std::vector<int> entry0;
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < log.size(); ++i)
      if (log[i].out && log[i].port == 0x3C8 && log[i].value == 0 && log[i + 1].port == 0x3C9) {
        entry0.push_back(log[i + 1].value);
        at.push_back(i);
      }
    ASSERT_GE(entry0.size(), 22u);
    const std::vector<int> fade(entry0.end() - 22, entry0.end());
    std::vector<int> expected;
    for (int b = 64; b >= 1; b -= 3) expected.push_back(b > 63 ? 63 : b);
    EXPECT_EQ(fade, expected);
    // Between one upload and the next: 256 entries, then a wait that sees
    // bit 3 clear and then set.
    for (size_t k = at.size() - 22; k + 1 < at.size(); ++k) {
      size_t i = at[k] + 4 * 256;
      while (i < at[k + 1] && !(log[i].port == 0x3DA && !(log[i].value & 8))) ++i;
      while (i < at[k + 1] && !(log[i].port == 0x3DA && (log[i].value & 8))) ++i;
      EXPECT_LT(i, at[k + 1]) << "no retrace wait after upload " << k;
    }
    EXPECT_EQ(r.framesShown, 2u);  // the intro and one menu frame: the fade copies nothing
    EXPECT_EQ(std::count(host::Screen(), host::Screen() + 64000, 0), 64000);  // filled with 0 first
  }
}

TEST_F(Setup, HeapExhaustedBeforeGraphicsMode) {
  host::SetHeapParagraphs(2 * 4097 + 100);  // two slots fit, the third does not
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{kBanner, "Runtime error 203 at 0000:0000."}));
  EXPECT_FALSE(SetsMode(0x13));
}

TEST_F(Setup, ABrokenPictureEndsTheProgramInGraphicsMode) {
  host::WriteHostFile("vcfg.dat", std::string(300, 'x'));
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_EQ(host::VideoMode(), 0x13);
  EXPECT_FALSE(host::HostFileExists("vmode.cfg"));
}

TEST_F(Setup, WithoutVbeTheMenuHoldsModeThirteen) {
  host::SetAdapter(host::NoVbeProfile());
  const host::RunResult r = Run(host::kKeyDown + host::kKeyRight + "\r");
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record(0x13, 320, 200, 8, true));
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
}

}  // namespace
