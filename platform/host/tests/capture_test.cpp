// Card capture files: writer and loader agree, and damaged files are
// refused with a message.
#include "machine_test.h"

namespace {

// Three modes carry a block and mode 0200h answers without one, so a capture of this profile holds
// both kinds of record. Modes 0000h and 0400h are the first and last probed, which covers both
// ends of the table.
host::AdapterProfile SampleProfile() {
  host::AdapterProfile p = host::VbeProfile(0x0102, 16, 0x0000);
  host::AddMode(p, 0x000, 320, 200, 8, 0x1B);
  host::AddMode(p, 0x101, 640, 480, 8);
  host::AddMode(p, 0x400, 1600, 1200, 32);
  host::ModeAnswer silent;  // AX changed, block left alone
  silent.ax = 0x024F;
  p.modes[0x200] = silent;
  return p;
}

// Eight magic bytes, then the answer to 4F00h as two bytes of AX and a flag, then its 512-byte
// block: the record of mode 0000h starts at offset 523.
constexpr size_t kHeaderBytes = 8 + 3 + 512;

}  // namespace

using CaptureTest = MachineTest;

TEST_F(CaptureTest, RoundTripKeepsEveryAnswer) {
  const host::AdapterProfile original = SampleProfile();
  const std::vector<uint8_t> bytes = host::WriteCapture(original);
  // Each of the 1025 modes takes three bytes, and 256 more if it has a block: 523 + 3075 + 768 =
  // 4366.
  EXPECT_EQ(bytes.size(), kHeaderBytes + 1025 * 3 + 3 * 256);
  host::AdapterProfile loaded;
  std::string error;
  ASSERT_TRUE(host::ParseCapture(bytes, loaded, error)) << error;
  EXPECT_EQ(loaded.controllerAx, original.controllerAx);
  EXPECT_EQ(loaded.controllerBlock, original.controllerBlock);
  for (unsigned mode = 0; mode <= kLastProbedMode; ++mode) {
    const host::ModeAnswer& a = original.Answer(static_cast<uint16_t>(mode));
    const host::ModeAnswer& b = loaded.Answer(static_cast<uint16_t>(mode));
    ASSERT_EQ(a.ax, b.ax) << mode;
    ASSERT_EQ(a.hasBlock, b.hasBlock) << mode;
    if (a.hasBlock) {
      ASSERT_EQ(a.block, b.block) << mode;
    }
  }
  EXPECT_EQ(loaded.Answer(1025).ax, 0x014F);  // beyond the capture

  // The same through a file, and a card without VBE.
  const std::string path = host::FileDirectory() + "/none.cap";
  // The profile in loaded is still the sample here, so the checks below also show that loading
  // replaces the controller block and the answer for mode 0101h.
  ASSERT_TRUE(host::SaveCaptureFile(path, host::NoVbeProfile(), error)) << error;
  ASSERT_TRUE(host::LoadCaptureFile(path, loaded, error)) << error;
  EXPECT_FALSE(loaded.hasControllerBlock);
  EXPECT_EQ(loaded.controllerAx, 0x4F00);
  EXPECT_EQ(loaded.Answer(0x101).ax, 0x4F01);
  EXPECT_FALSE(loaded.Answer(0x101).hasBlock);
}

TEST_F(CaptureTest, DamagedFilesAreRefusedWithAMessage) {
  const std::vector<uint8_t> good = host::WriteCapture(SampleProfile());
  // n may be at most good.size(). Cutting three bytes off the end lands inside the block of mode
  // 0400h, the last record, and leaves 253 of its 256 bytes.
  auto cut = [&good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> badMagic = good;
  badMagic[6] = '2';
  std::vector<uint8_t> badFlag = good;
  badFlag[kHeaderBytes + 2] = 7;  // flag of mode 0000h
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"bad magic", badMagic, "magic"},
      {"no 4F00h answer", cut(9), "truncated at offset 8"},
      {"half a controller block", cut(8 + 3 + 100), "512-byte block of function 4F00h"},
      {"bad flag", badFlag, "flag value 7"},
      {"half a mode block", cut(kHeaderBytes + 3 + 10), "256-byte block of mode 0000h"},
      {"modes missing", cut(good.size() - 3), "mode 0400h"},
      {"trailing bytes", trailing, "1 unexpected bytes"},
  };
  for (const Case& c : cases) {
    // Starts without a controller block, so a parser that stored the intact header before failing
    // on a later mode would be caught by the last check.
    host::AdapterProfile out = host::NoVbeProfile();
    std::string error;
    EXPECT_FALSE(host::ParseCapture(c.bytes, out, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(out.hasControllerBlock) << c.what;  // left as it was
  }
  host::AdapterProfile out;
  std::string error;
  EXPECT_FALSE(host::LoadCaptureFile("/nonexistent/card.cap", out, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}
