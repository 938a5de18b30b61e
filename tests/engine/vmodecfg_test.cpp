// The engines' reader (engine/vmodecfg.h) over VMODE.CFG files that
// MODESETU.COM wrote in DOSBox (tests/fixtures/vmodecfg/, made by
// tests/dosbox/vmodecfg_files.py), and over damaged copies of them.
#include "engine/vmodecfg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

std::vector<unsigned char> Fixture(const std::string& name) {
  std::ifstream f(std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/vmodecfg/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Written {
  const char* name;  // the fixture, after the machine and keys of its DOSBox run
  long modeNumber, width, height, bitsPerPixel;
  int emulated;
};

class ReadsWhatModesetupWrote : public ::testing::TestWithParam<Written> {};

TEST_P(ReadsWhatModesetupWrote, InDosbox) {
  const Written& w = GetParam();
  const std::vector<unsigned char> bytes = Fixture(std::string(w.name) + ".cfg");
  ASSERT_EQ(bytes.size(), 17u) << w.name;
  VmodeCfg cfg{};
  ASSERT_EQ(ReadVmodeCfg(bytes.data(), bytes.size(), &cfg), VMODECFG_OK);
  EXPECT_EQ(cfg.modeNumber, w.modeNumber);
  EXPECT_EQ(cfg.width, w.width);
  EXPECT_EQ(cfg.height, w.height);
  EXPECT_EQ(cfg.bitsPerPixel, w.bitsPerPixel);
  EXPECT_EQ(cfg.emulated, w.emulated);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadsWhatModesetupWrote,
    ::testing::Values(Written{"svga_s3-enter", 0x13, 320, 200, 8, 0},
                      // the full size with emulated = 1: the engine halves it
                      Written{"svga_s3-down-down-right-enter", 0x101, 640, 480, 8, 1},
                      Written{"vesa_oldvbe-down-enter", 0x100, 640, 400, 8, 0},
                      // no mode with a linear frame buffer: only 13h
                      Written{"vesa_nolfb-down-right-enter", 0x13, 320, 200, 8, 1},
                      Written{"vgaonly-right-enter", 0x13, 320, 200, 8, 1}),
    [](const ::testing::TestParamInfo<Written>& i) {
      std::string n = i.param.name;
      for (char& c : n) c = c == '-' ? '_' : c;
      return n;
    });

struct Damaged {
  const char* name;
  size_t keep;             // bytes of the real file kept
  std::string appended;    // then these
  int emulatedByte;        // byte 16 replaced when >= 0
  int result;
};

class RefusesADamagedFile : public ::testing::TestWithParam<Damaged> {};

TEST_P(RefusesADamagedFile, LeavingTheRecordAlone) {
  const Damaged& d = GetParam();
  std::vector<unsigned char> bytes = Fixture("svga_s3-down-down-right-enter.cfg");
  ASSERT_EQ(bytes.size(), 17u);
  bytes.resize(d.keep);
  bytes.insert(bytes.end(), d.appended.begin(), d.appended.end());
  if (d.emulatedByte >= 0) bytes[16] = static_cast<unsigned char>(d.emulatedByte);
  VmodeCfg cfg = {7, 7, 7, 7, 7};
  EXPECT_EQ(ReadVmodeCfg(bytes.data(), bytes.size(), &cfg), d.result);
  EXPECT_EQ(cfg.modeNumber, 7);
  EXPECT_EQ(cfg.emulated, 7);
  EXPECT_NE(std::string(VmodeCfgProblem(d.result)).find("VMODE.CFG"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusesADamagedFile,
    ::testing::Values(Damaged{"Empty", 0, "", -1, VMODECFG_SHORT}, Damaged{"OneByteShort", 16, "", -1, VMODECFG_SHORT},
                      Damaged{"OneByteLong", 17, "x", -1, VMODECFG_LONG},
                      Damaged{"EmulatedTwo", 17, "", 2, VMODECFG_EMULATED}),
    rows::ByName());

// Fields are signed: a negative value comes back negative on any host.
TEST(ReadVmodeCfg, SignedFields) {
  const unsigned char bytes[17] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 8, 0, 0, 0, 0};
  VmodeCfg cfg{};
  ASSERT_EQ(ReadVmodeCfg(bytes, sizeof bytes, &cfg), VMODECFG_OK);
  EXPECT_EQ(cfg.modeNumber, -1);
  EXPECT_EQ(cfg.width, -2147483647L - 1);
  EXPECT_EQ(cfg.height, 2147483647L);
}

}  // namespace
