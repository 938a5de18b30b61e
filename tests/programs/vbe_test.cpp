// The adapter information and the mode table, over synthetic cards and over
// the captures of real BIOSes (DOSBox's, DOSBox-X's, QEMU's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "hostpc.h"
#include "tests/support/offered_modes.h"
#include "vbe/vbe.h"

namespace {

using host::AdapterProfile;
using host::AddMode;

std::string Capture(const std::string& machine) {
  return std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/captures/" + machine + ".vbecap";
}

// The mode table as the oracle's list.
std::vector<offered_modes::Mode> Table() {
  // ScanModes leaves its result in the global modeTable, so call this after the scan. Only the
  // first count entries are read, in table order, because the tests compare order as well as
  // content.
  std::vector<offered_modes::Mode> t;
  for (uint16_t i = 0; i < modeTable.count; ++i) {
    const ModeEntry& e = modeTable.entries[i];
    t.push_back({e.modeNumber, e.width, e.height, e.bitsPerPixel});
  }
  return t;
}

class Vbe : public ::testing::Test {
 protected:
  // The scratch slot is taken after the reset and given back in TearDown, so a test body can rely
  // on scratch.segment and poke bytes there before it calls the program.
  void SetUp() override {
    host::Reset();
    AllocScratch();
  }
  void TearDown() override { FreeScratch(); }
};

struct InfoCase {
  const char* name;
  std::string block;  // the controller block
  std::string signature;
  // The expected value has the byte at offset 4 as its high half: bytes 00h, 02h give 2, and 02h,
  // 01h give 0201h = 513. The OEM revision follows the same rule with bytes 20 and 21.
  uint16_t version;
  int32_t memoryMb;
  uint16_t oemRevision;
};

// A controller block with the bytes at offsets 4, 5, 20 and 21 given one by
// one, the lower offset first, as the program combines them.
std::string Block(std::string_view sig, uint8_t b4, uint8_t b5, uint16_t memory, uint8_t b20, uint8_t b21) {
  VbeControllerBlock c{};
  // The copy takes the full size of the field whatever the length of the view, so sig must hold at
  // least that many characters; a NUL among them is copied like the rest.
  std::memcpy(c.signature, sig.data(), sizeof c.signature);
  // The second byte goes into the high half because the field is stored little-endian, which puts
  // b4 at the lower offset.
  c.version = static_cast<uint16_t>(b5 << 8 | b4);
  c.memoryBlocks = memory;
  c.oemRevision = static_cast<uint16_t>(b21 << 8 | b20);
  return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

TEST_F(Vbe, QueryAdapterFormsTheFourValues) {
  // Memory is counted in blocks of 64 KB, 16 to the megabyte, and the division drops the
  // remainder: 0040h = 64 blocks give 4, 0018h = 24 give 1, 8 give 0, and FFFFh = 65535 give 4095.
  const InfoCase cases[] = {
      {"vbe2 4MB", Block("VESA", 0x00, 0x02, 0x0040, 0x00, 0x01), "VESA", 2, 4, 1},
      {"16MB", Block("VESA", 0x00, 0x03, 0x0100, 0, 0), "VESA", 3, 16, 0},
      {"512KB", Block("VESA", 0x00, 0x02, 0x0008, 0, 0), "VESA", 2, 0, 0},
      {"1.5MB", Block("VESA", 0x00, 0x02, 0x0018, 0, 0), "VESA", 2, 1, 0},
      {"most", Block("VESA", 0x00, 0x02, 0xFFFF, 0, 0), "VESA", 2, 4095, 0},
      {"vbe1.2", Block("VESA", 0x02, 0x01, 0x0010, 0x02, 0x01), "VESA", 513, 1, 513},
      {"odd signature", Block(std::string_view("V\0\x07\xff", 4), 0, 2, 0x20, 0, 0), std::string("V\0\x07\xff", 4), 2,
       2, 0},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterProfile p = host::VbeProfile(0x0200, 0, 0);
    p.controllerBlock.assign(c.block.begin(), c.block.end());
    // The block is brought to exactly 512 bytes, with zeros behind whatever Block supplied.
    p.controllerBlock.resize(512, 0);
    host::SetAdapter(p);
    QueryAdapter();
    EXPECT_EQ(adapterInfo.signatureLength, 4);
    // The length is passed explicitly because one row has a NUL inside its signature, where a C
    // string would end early.
    EXPECT_EQ(std::string(adapterInfo.signature, 4), c.signature);
    EXPECT_EQ(adapterInfo.version, c.version);
    EXPECT_EQ(adapterInfo.memoryMb, c.memoryMb);
    EXPECT_EQ(adapterInfo.oemRevision, c.oemRevision);
  }
}

TEST_F(Vbe, WithoutVbeTheValuesComeFromWhatScratchHeld) {
  host::SetAdapter(host::NoVbeProfile());
  // The bytes must be in the slot before QueryAdapter runs, since no BIOS call will write any.
  // They are combined as usual: 34h, 12h give 3412h, and 0030h = 48 blocks give 3 MB.
  host::PokeBytes(scratch.segment, 0, Block("ABCD", 0x34, 0x12, 0x0030, 0x56, 0x78));
  QueryAdapter();
  EXPECT_EQ(std::string(adapterInfo.signature, 4), "ABCD");
  EXPECT_EQ(adapterInfo.version, 0x3412);
  EXPECT_EQ(adapterInfo.memoryMb, 3);
  EXPECT_EQ(adapterInfo.oemRevision, 0x5678);
}

TEST_F(Vbe, TheValuesAreCopiesThatLaterProbesLeaveAlone) {
  host::SetAdapter(host::StandardProfile());
  QueryAdapter();
  // A copy is taken because the scan's mode calls write their blocks into the same scratch slot
  // the controller block was read from; values still pointing there would change.
  const AdapterInfo before = adapterInfo;
  ScanModes();
  EXPECT_EQ(std::string(adapterInfo.signature, 4), std::string(before.signature, 4));
  EXPECT_EQ(adapterInfo.memoryMb, before.memoryMb);
}

// One synthetic mode per row: is it accepted, and as what.
struct ModeCase {
  const char* name;
  // What the BIOS returns in AX for the mode call. The block is supplied in the failing rows too,
  // so AX alone must cause their rejection.
  uint16_t ax;
  uint16_t attributes;
  uint16_t width, height;
  uint8_t bpp;
  bool accepted;
};

TEST_F(Vbe, AcceptanceTestOfEachMode) {
  // The last row guards the widening of 16-bit sizes: read as signed, 32768 would become -32768
  // and 65535 would become -1, and the mode would fail the test for sizes above zero.
  const ModeCase cases[] = {
      {"usable 8 bpp", kVbeOk, kAttrUsable, 640, 480, 8, true},
      {"15 bpp stays 15", kVbeOk, kAttrUsable, 640, 480, 15, true},
      {"16 bpp", kVbeOk, kAttrUsable, 800, 600, 16, true},
      {"24 bpp", kVbeOk, kAttrUsable, 800, 600, 24, true},
      {"32 bpp", kVbeOk, kAttrUsable, 1024, 768, 32, true},
      {"only bits 0 and 7", kVbeOk, 0x81, 320, 200, 8, true},
      {"AH=01h with a valid block", kVbeFailed, kAttrUsable, 640, 480, 8, false},
      {"AL not 4Fh", 0x0000, kAttrUsable, 640, 480, 8, false},
      {"AH=02h", 0x024F, kAttrUsable, 640, 480, 8, false},
      {"not supported", kVbeOk, kAttrUsable & ~kAttrSupported, 640, 480, 8, false},
      {"no linear frame buffer", kVbeOk, kAttrUsable & ~kAttrLinear, 640, 480, 8, false},
      {"4 bpp however large", kVbeOk, kAttrUsable, 1600, 1200, 4, false},
      {"12 bpp", kVbeOk, kAttrUsable, 640, 480, 12, false},
      {"zero width", kVbeOk, kAttrUsable, 0, 480, 8, false},
      {"zero height", kVbeOk, kAttrUsable, 640, 0, 8, false},
      {"width 32768 stays positive", kVbeOk, kAttrUsable, 32768, 65535, 8, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterProfile p = host::VbeProfile(0x0200, 32, 0);
    AddMode(p, 0x123, host::MakeModeBlock(c.attributes, c.width, c.height, c.bpp), c.ax);
    host::SetAdapter(p);
    ScanModes();
    // The seeded mode 13h is entry 0, so an accepted mode makes the count 2 and sits in entry 1.
    // The assertion stops the test before a missing entry is read.
    ASSERT_EQ(modeTable.count, c.accepted ? 2 : 1);
    if (!c.accepted) continue;
    const ModeEntry& e = modeTable.entries[1];
    EXPECT_EQ(e.modeNumber, 0x123);
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(e.bitsPerPixel, c.bpp);
  }
}

TEST_F(Vbe, ScanSeedsModeThirteenAndProbesZeroToTenTwentyFourInOrder) {
  AdapterProfile p = host::VbeProfile(0x0200, 32, 0);
  // The numbers are added out of order, so the ascending result must come from the probing. Widths
  // differ by mode, for example 64 + 261 % 100 = 125 for 105h.
  for (uint16_t mode : {0x400, 0x13, 0x000, 0x401, 0x105}) AddMode(p, mode, 64 + mode % 100, 48, 8);
  host::SetAdapter(p);
  // Cleared just before the scan, so that the log holds its probes and nothing from the setup.
  host::ClearIntLog();
  ScanModes();
  ASSERT_EQ(modeTable.count, 5);  // the seed, then 0, 13h (again), 105h, 400h; never 401h
  // The seed is not checked for duplicates: a card that lists 13h itself gets a second entry for
  // it.
  const int32_t numbers[] = {0x13, 0x000, 0x13, 0x105, 0x400};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(modeTable.entries[i].modeNumber, numbers[i]);
  EXPECT_EQ(modeTable.entries[0].width, 320);
  EXPECT_EQ(modeTable.entries[0].height, 200);
  EXPECT_EQ(modeTable.entries[0].bitsPerPixel, 8);

  const auto& log = host::IntLog();
  // Modes 0 to 1024 make 1025 calls, one for each number, including those the card does not list.
  ASSERT_EQ(log.size(), 1025u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].in.ax, 0x4F01);
    EXPECT_EQ(log[i].in.cx, i);
    EXPECT_EQ(log[i].in.es, scratch.segment);
    EXPECT_EQ(log[i].in.di, 0);
  }
}

TEST_F(Vbe, NoVbeLeavesOnlyModeThirteen) {
  host::SetAdapter(host::NoVbeProfile());
  ScanModes();
  EXPECT_EQ(modeTable.count, 1);
  EXPECT_EQ(modeTable.entries[0].modeNumber, 0x13);
}

TEST_F(Vbe, AFullTableIgnoresFurtherModesAndWritesNothingPastItsEnd) {
  AdapterProfile p = host::VbeProfile(0x0200, 32, 0);
  // The answer for every mode not listed, so all 1025 probes succeed. With the seed that makes
  // 1026 candidates for 1025 places.
  p.unlisted.ax = kVbeOk;
  p.unlisted.hasBlock = true;
  p.unlisted.block = host::MakeModeBlock(kAttrUsable, 640, 480, 8);
  host::SetAdapter(p);
  // The count lies right behind the entries: a 1026th entry would overwrite it.
  static_assert(offsetof(ModeTable, count) == sizeof(ModeEntry) * kModeTableCapacity);
  ScanModes();
  EXPECT_EQ(modeTable.count, kModeTableCapacity);
  // The seed shifts the modes by one: entry i holds mode i - 1, so the last entry, 1024, holds
  // mode 1023.
  EXPECT_EQ(modeTable.entries[kModeTableCapacity - 1].modeNumber, 1023);  // 1024 found no room
}

// Every capture in tests/fixtures/captures/ (DOSBox's, DOSBox-X's and
// QEMU's BIOSes, and any capture dropped there), replayed, gives the table
// its BIOS implies.
std::vector<std::string> CaptureNames() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/captures"))
    if (entry.path().extension() == ".vbecap") names.push_back(entry.path().stem().string());
  // Directory iteration has no specified order; sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

class CapturedCard : public Vbe, public ::testing::WithParamInterface<std::string> {};

TEST_P(CapturedCard, Replays) {
  AdapterProfile p;
  std::string error;
  ASSERT_TRUE(host::LoadCaptureFile(Capture(GetParam()), p, error)) << error;
  host::SetAdapter(p);
  ScanModes();
  const std::vector<offered_modes::Mode> expected = offered_modes::OfferedModes(p);
  EXPECT_EQ(Table(), expected);
  // Known figures of a few of them, so that a filter accepting nothing
  // cannot pass: the accepted VBE modes (mode 13h not counted).
  const std::map<std::string, int> known = {{"svga_s3", 39}, {"vesa_oldvbe", 16}, {"vesa_nolfb", 0},
                                            {"vgaonly", 0},  {"qemu_std", 150},   {"qemu_lgpl_banshee", 0}};
  // A capture without a known figure is still compared with the oracle above.
  if (known.contains(GetParam())) {
    EXPECT_EQ(static_cast<int>(expected.size()) - 1, known.at(GetParam()));
  }
}

// The file's stem becomes the test name, so a capture's name may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Captures, CapturedCard, ::testing::ValuesIn(CaptureNames()),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

// AX = 004Fh with no block written: the mode is judged by the block the
// scratch slot still holds, the last one the BIOS wrote there (at first
// the controller block, whose bytes 18..25 are then width, height and
// depth), as the oracle states.
TEST_F(Vbe, ASuccessWithoutABlockIsJudgedByTheLastBlockWritten) {
  AdapterProfile p = host::VbeProfile(0x0200, 32, 0);
  host::ModeBlock controllerView{};
  std::copy_n(p.controllerBlock.begin(), controllerView.size(), controllerView.begin());
  // The mode fields are laid over the controller block's own bytes, so that those not set below
  // keep their values.
  VbeModeBlock fields = host::Fields(controllerView);
  fields.attributes = kAttrUsable;
  fields.width = 400, fields.height = 300, fields.bitsPerPixel = 16;
  std::memcpy(p.controllerBlock.data(), &fields, sizeof fields);
  host::ModeAnswer silent;
  silent.ax = kVbeOk;
  p.modes[0x050] = silent;
  AddMode(p, 0x100, 640, 480, 8);
  p.modes[0x101] = silent;
  // This mode is rejected, but its block stays in the slot, so 103h is rejected with it. 101h, by
  // contrast, inherits the 640x480x8 of 100h.
  AddMode(p, 0x102, 800, 600, 8, kAttrUsable & ~kAttrLinear);
  p.modes[0x103] = silent;
  host::SetAdapter(p);
  // Must come before the scan: it brings the controller block into the slot, by which mode 050h is
  // judged as 400x300x16.
  QueryAdapter();
  ScanModes();
  const std::vector<offered_modes::Mode> expected = {
      {0x13, 320, 200, 8}, {0x050, 400, 300, 16}, {0x100, 640, 480, 8}, {0x101, 640, 480, 8}};
  EXPECT_EQ(Table(), expected);
  // The oracle is held to the same handwritten list, so that it and the program cannot agree on a
  // wrong answer.
  EXPECT_EQ(offered_modes::OfferedModes(p), expected);
}

}  // namespace
