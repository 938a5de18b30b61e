// DOS memory blocks: paragraph rounding, contents left as they were,
// exhaustion as run-time error 203, and the header chain.
#include "machine_test.h"

using HeapTest = MachineTest;

TEST_F(HeapTest, BlocksAreWholeParagraphsWithAHeaderEach) {
  struct Case {
    uint16_t bytes, paragraphs;
  };
  // A size that is no multiple of 16 takes one more paragraph: 17 bytes need 2, and 65535 need
  // 4096, a full 64 KB. A request for 0 bytes still gets a block of its own, with a header and no
  // paragraphs.
  const Case cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {10000, 625}, {65535, 4096}};
  Segment expected = host::kHeapSegment + 1;
  for (const Case& c : cases) {
    const Segment s = HeapAlloc(c.bytes);
    EXPECT_EQ(s, expected) << c.bytes;
    EXPECT_EQ(host::HeapBlocks().back(), (host::HeapBlock{s, c.paragraphs})) << c.bytes;
    // The extra 1 is the next block's header: after the 17-byte block at s, the next one starts at
    // s + 2 + 1.
    expected = static_cast<Segment>(s + c.paragraphs + 1);
  }
}

TEST_F(HeapTest, BlocksAreNotCleared) {
  const Segment first = HeapAlloc(100);
  EXPECT_EQ(FarPeek8(first, 5), host::PowerOnByte(first * 16u + 5));
  host::FillFreeHeap(0x5C);
  // 65535 bytes round up to 65536, so the pattern must show in the whole segment, the rounding
  // byte included.
  const Segment slot = HeapAlloc(65535);
  const std::vector<uint8_t> bytes = host::PeekBytes(slot, 0, 65536);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x5C), 65536);
}

TEST_F(HeapTest, FreeingGivesTheSameBlockBackAndMergesNeighbours) {
  const uint16_t largest = host::HeapLargestFree();
  const Segment a = HeapAlloc(65535);
  const Segment b = HeapAlloc(10000);
  HeapFree(a, 65535);
  // 60000 bytes are 3750 paragraphs, which fit in the 4096 that the first block gave up in front
  // of b.
  EXPECT_EQ(HeapAlloc(60000), a);  // first fit
  HeapFree(a, 60000);
  HeapFree(b, 10000);
  EXPECT_TRUE(host::HeapBlocks().empty());
  EXPECT_EQ(host::HeapLargestFree(), largest);
}

TEST_F(HeapTest, ExhaustionIsRunError203) {
  host::SetHeapParagraphs(2 * 4097);  // room for two slots
  const host::RunResult r = host::RunProgram([] {
    // Each of these costs 4096 paragraphs and one for the header, so the third finds nothing left.
    HeapAlloc(65535);
    HeapAlloc(65535);
    HeapAlloc(65535);
  });
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.runError, 203);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Runtime error 203 at 0000:0000."}));
  EXPECT_EQ(r.heapBlocksLeft, 2u);

  host::FailHeapAllocNth(2);
  EXPECT_EQ(host::RunProgram([] {
              HeapAlloc(16);
              HeapAlloc(16);
            }).exitCode,
            203);
}

TEST_F(HeapTest, WritingPastABlockOrFreeingAStrangerFaults) {
  const host::RunResult overrun = host::RunProgram([] {
    const Segment chunk = HeapAlloc(10000);
    HeapAlloc(16);
    // 10000 bytes are exactly 625 paragraphs, so no slack follows the block and offset 10000 is
    // already outside it.
    FarPoke8(chunk, 10000, 0);  // the next block's header
    HeapFree(chunk, 10000);
  });
  EXPECT_EQ(overrun.exitCode, -1);
  EXPECT_NE(overrun.fault.find("destroyed"), std::string::npos) << overrun.fault;

  const struct {
    const char* what;
    void (*program)();
  } cases[] = {
      {"not a block", [] { HeapFree(0x5000, 16); }},
      {"twice",
       [] {
         const Segment s = HeapAlloc(16);
         HeapFree(s, 16);
         HeapFree(s, 16);
       }},
      {"other size", [] { HeapFree(HeapAlloc(65535), 10000); }},
  };
  for (const auto& c : cases) {
    const host::RunResult r = host::RunProgram(c.program);
    EXPECT_EQ(r.exitCode, -1) << c.what;
    EXPECT_NE(r.fault.find("HeapFree"), std::string::npos) << c.what << ": " << r.fault;
  }
}
