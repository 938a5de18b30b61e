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

INSTANTIATE_TEST_SUITE_P(Files, ReadsWhatModesetupWrote,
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
  size_t keep;           // bytes of the real file kept
  std::string appended;  // then these
  int emulatedByte;      // byte 16 replaced when >= 0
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

INSTANTIATE_TEST_SUITE_P(Files, RefusesADamagedFile,
                         ::testing::Values(Damaged{"Empty", 0, "", -1, VMODECFG_SHORT},
                                           Damaged{"OneByteShort", 16, "", -1, VMODECFG_SHORT},
                                           Damaged{"OneByteLong", 17, "x", -1, VMODECFG_LONG},
                                           Damaged{"EmulatedTwo", 17, "", 2, VMODECFG_EMULATED}),
                         rows::ByName());

// A field outside what MODESETU.COM writes: 17 bytes of the right shape
// that name no mode, such as the zeros of a sector a power loss left under
// the name, or another file's bytes.  The edges MODESETU.COM can write pass.
struct Field {
  const char* name;
  int offset;  // the field replaced in the real file: 0 mode, 4 width, 8 height, 12 bits
  long value;
  int result;
};

class ChecksEachField : public ::testing::TestWithParam<Field> {};

TEST_P(ChecksEachField, AgainstWhatModesetupWrites) {
  const Field& f = GetParam();
  std::vector<unsigned char> bytes = Fixture("svga_s3-down-down-right-enter.cfg");
  ASSERT_EQ(bytes.size(), 17u);
  for (int i = 0; i < 4; ++i)
    bytes[f.offset + i] = static_cast<unsigned char>(static_cast<unsigned long>(f.value) >> (8 * i));
  VmodeCfg cfg = {7, 7, 7, 7, 7};
  ASSERT_EQ(ReadVmodeCfg(bytes.data(), bytes.size(), &cfg), f.result);
  if (f.result == VMODECFG_OK) {
    const long fields[] = {cfg.modeNumber, cfg.width, cfg.height, cfg.bitsPerPixel};
    EXPECT_EQ(fields[f.offset / 4], f.value);
  } else {
    EXPECT_EQ(cfg.modeNumber, 7);
    EXPECT_EQ(cfg.emulated, 7);
    EXPECT_STREQ(VmodeCfgProblem(f.result), "VMODE.CFG names no mode MODESETU.COM can save: run MODESETU.COM again");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChecksEachField,
    ::testing::Values(Field{"ModeBelowZero", 0, -1, VMODECFG_RANGE}, Field{"ModeZero", 0, 0, VMODECFG_OK},
                      Field{"Mode1024", 0, 1024, VMODECFG_OK}, Field{"Mode1025", 0, 1025, VMODECFG_RANGE},
                      Field{"ModeWithTheLinearBit", 0, 0x4101, VMODECFG_RANGE},
                      Field{"WidthZero", 4, 0, VMODECFG_RANGE}, Field{"WidthOne", 4, 1, VMODECFG_OK},
                      Field{"Width65535", 4, 65535, VMODECFG_OK}, Field{"Width65536", 4, 65536, VMODECFG_RANGE},
                      Field{"WidthNegative", 4, -640, VMODECFG_RANGE}, Field{"HeightZero", 8, 0, VMODECFG_RANGE},
                      Field{"Height65535", 8, 65535, VMODECFG_OK}, Field{"Height65536", 8, 65536, VMODECFG_RANGE},
                      Field{"BitsZero", 12, 0, VMODECFG_RANGE}, Field{"Bits4", 12, 4, VMODECFG_RANGE},
                      Field{"Bits15", 12, 15, VMODECFG_OK}, Field{"Bits16", 12, 16, VMODECFG_OK},
                      Field{"Bits24", 12, 24, VMODECFG_OK}, Field{"Bits32", 12, 32, VMODECFG_OK},
                      Field{"Bits31", 12, 31, VMODECFG_RANGE}, Field{"Bits33", 12, 33, VMODECFG_RANGE},
                      Field{"BitsNegative", 12, -8, VMODECFG_RANGE}),
    rows::ByName());

// Whole records that name no mode: all zeros (what a cut save left on one
// DOS: the file's length written, its sector not), and another file's bytes.
TEST(ReadVmodeCfg, RefusesRecordsThatNameNoMode) {
  const unsigned char zeros[17] = {0};
  const unsigned char other[17] = {0x0a, 0x05, 0x01, 0x08, 0, 0, 0, 0, 0x3f, 0x01, 0x1f, 0, 0x48, 0, 0x48, 0, 0};
  VmodeCfg cfg = {7, 7, 7, 7, 7};
  EXPECT_EQ(ReadVmodeCfg(zeros, sizeof zeros, &cfg), VMODECFG_RANGE);
  EXPECT_EQ(ReadVmodeCfg(other, sizeof other, &cfg), VMODECFG_RANGE);
  EXPECT_EQ(cfg.width, 7);
}

// Fields are signed: a negative value comes back negative on any host.
TEST(ReadVmodeCfg, SignedFields) {
  const unsigned char bytes[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(VmodeCfgInt32(bytes), -1);
  EXPECT_EQ(VmodeCfgInt32(bytes + 4), -2147483647L - 1);
  EXPECT_EQ(VmodeCfgInt32(bytes + 8), 2147483647L);
}

}  // namespace
