// vbedetect from its entry to its end on the simulated PC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "detect/detect.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

// Runs DetectMain on a simulated PC and compares what it prints, how it exits and what it leaves
// on the heap with fixed expectations. Each test starts from a host reset, then sets up the card,
// output, screen or heap before the run, because the program reads that state while running. The
// table-driven cases cover the number formatting, and the single tests cover redirection, colours,
// a card without VBE and a heap that is too small.
const std::string kBanner = "Vorthallimenzex <- Vesa Quonfrel" + std::string(43, ' ') + "v1.32";

host::AdapterProfile Card(uint16_t versionWord, uint16_t memoryBlocks, uint16_t oemWord) {
  return host::VbeProfile(versionWord, memoryBlocks, oemWord);
}

class Detect : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
};

struct Report {
  const char* name;
  host::AdapterProfile card;
  // Expected text after each label, compared as strings so that the formatting is checked too.
  std::string version, memory, oem;
};

// The version and OEM words are expected with their two bytes swapped: 0x0200 prints as 2, but
// 0x0102 becomes 0x0201, which is 513. Memory counts 64 KB blocks and drops the fraction: 64
// blocks give 4Mb, 8 blocks (512 KB) give 0Mb.
std::vector<Report> Reports() {
  return {
      {"VBE 2.0 with 4 MB", Card(0x0200, 64, 0x0100), "2", "4Mb", "1"},
      {"VBE 1.2 with 16 MB", Card(0x0102, 256, 0x0102), "513", "16Mb", "513"},
      {"VBE 3.0 with 512 KB", Card(0x0300, 8, 0), "3", "0Mb", "0"},
  };
}

class DetectReport : public Detect, public ::testing::WithParamInterface<Report> {};

TEST_P(DetectReport, OnTheScreen) {
  const Report& c = GetParam();
  host::SetAdapter(c.card);
  const host::RunResult r = host::RunProgram(DetectMain);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.returned);
  EXPECT_EQ(r.heapBlocksLeft, 0u);
  // The 80-character banner fills line 1, so its line end leaves line 2 empty.
  const std::vector<std::string> expected = {kBanner,
                                             "",
                                             "VESA STRING    : VESA",
                                             "VESA VERSION   : " + c.version,
                                             "VIDEO MEMORY   : " + c.memory,
                                             "VIDEO OEM VER  : " + c.oem};
  EXPECT_EQ(r.transcript, expected);
}

INSTANTIATE_TEST_SUITE_P(Cards, DetectReport, ::testing::ValuesIn(Reports()), rows::ByName());

// Redirected output has no empty line after the banner, since that line comes from the 80-column
// screen wrapping and not from a printed line end.
TEST_F(Detect, RedirectedReportIsTheBytesOfTheLines) {
  host::SetAdapter(Card(0x0200, 64, 0x0100));
  host::SetOutputRedirected(true);
  const host::RunResult r = host::RunProgram(DetectMain);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, kBanner + "\r\n" +
                          "VESA STRING    : VESA\r\n"
                          "VESA VERSION   : 2\r\n"
                          "VIDEO MEMORY   : 4Mb\r\n"
                          "VIDEO OEM VER  : 1\r\n");
}

TEST_F(Detect, ClearsInTheColoursAtTheCursorAndWritesInThem) {
  host::SetScreenAttribute(0x1E);
  host::PutText(10, 10, "old text", 0x1E);
  host::SetAdapter(Card(0x0200, 64, 0x0100));
  host::RunProgram(DetectMain);
  EXPECT_EQ(host::ScreenCell(10, 10), (host::Cell{' ', 0x1E}));
  EXPECT_EQ(host::ScreenCell(0, 0), (host::Cell{'V', 0x1E}));
  // Row 2 follows the banner and the empty line; column 17 is the first character after "VESA
  // STRING    : ", the V of the signature.
  EXPECT_EQ(host::ScreenCell(2, 17), (host::Cell{'V', 0x1E}));
}

TEST_F(Detect, WithoutVbeTheReportShowsWhatScratchHeld) {
  host::SetAdapter(host::NoVbeProfile());
  VbeControllerBlock junk{};
  std::memcpy(junk.signature, "JUNK", 4);
  junk.version = 0x0001;     // the bytes 01h, 00h: version 256
  junk.memoryBlocks = 0x20;  // 2 MB
  const std::string block(reinterpret_cast<const char*>(&junk), sizeof junk);
  // scratch is the first block of the heap, right behind its header.
  host::PokeBytes(host::kHeapSegment + 1, 0, block);
  const host::RunResult r = host::RunProgram(DetectMain);
  // Confirms that the bytes were planted where scratch really landed; otherwise the lines checked
  // below would prove nothing.
  EXPECT_EQ(scratch.segment, host::kHeapSegment + 1);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.transcript.size(), 6u);
  EXPECT_EQ(r.transcript[2], "VESA STRING    : JUNK");
  EXPECT_EQ(r.transcript[3], "VESA VERSION   : 256");
  EXPECT_EQ(r.transcript[4], "VIDEO MEMORY   : 2Mb");
  EXPECT_EQ(r.transcript[5], "VIDEO OEM VER  : 0");
}

// The banner is still expected in the transcript, so the allocation that fails must come after it
// is printed.
TEST_F(Detect, HeapExhaustedAfterTheBanner) {
  host::SetHeapParagraphs(0x0800);  // 32 KiB: no room for a 64 KiB slot
  const host::RunResult r = host::RunProgram(DetectMain);
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.runError, 203);
  ASSERT_EQ(r.transcript.size(), 3u);
  EXPECT_EQ(r.transcript[0], kBanner);
  EXPECT_EQ(r.transcript[1], "");
  EXPECT_EQ(r.transcript[2], "Runtime error 203 at 0000:0000.");
}

}  // namespace
