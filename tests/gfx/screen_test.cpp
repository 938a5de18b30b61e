// The image slots and the whole-image operations: fill, copy, blur and the
// retrace wait, on the simulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <tuple>
#include <vector>

#include "bytes.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    AllocWork();
    AllocSheet();
  }
  Segment img() const { return work.segment; }
};

// ---- Fill and copy ---------------------------------------------------------

TEST_F(Screen, FillWritesTheImageAndNothingPastIt) {
  const std::vector<uint8_t> before = Noise(kBlockBytes, 1);
  for (const uint8_t colour : {0x00, 0x5A, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(colour));
    PutBlock(img(), before);
    FillScreen(img(), colour);
    const std::vector<uint8_t> after = BlockOf(img());
    EXPECT_TRUE(std::all_of(after.begin(), after.begin() + kImageBytes, [=](uint8_t b) { return b == colour; }));
    EXPECT_TRUE(std::equal(after.begin() + kImageBytes, after.end(), before.begin() + kImageBytes));
  }
}

TEST_F(Screen, CopyMovesTheImageAndNothingPastIt) {
  const std::vector<uint8_t> source = Noise(kBlockBytes, 2);
  const std::vector<uint8_t> destination = Noise(kBlockBytes, 3);
  PutBlock(sheet.segment, source);
  PutBlock(img(), destination);
  CopyScreen(sheet.segment, img());
  const std::vector<uint8_t> after = BlockOf(img());
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + kImageBytes, source.begin()));
  EXPECT_TRUE(std::equal(after.begin() + kImageBytes, after.end(), destination.begin() + kImageBytes));
  EXPECT_EQ(Difference(BlockOf(sheet.segment), source), "");
}

TEST_F(Screen, CopyOntoItselfChangesNothing) {
  const std::vector<uint8_t> before = Noise(kBlockBytes, 4);
  PutBlock(img(), before);
  CopyScreen(img(), img());
  EXPECT_EQ(Difference(BlockOf(img()), before), "");
}

TEST_F(Screen, CopyToVgaMemoryShowsOneFrame) {
  PutBlock(img(), Noise(kBlockBytes, 5));
  const uint32_t frames = host::FramesShown();
  CopyScreen(img(), kVgaMemory);
  EXPECT_EQ(host::FramesShown(), frames + 1);
  EXPECT_TRUE(std::equal(host::Screen(), host::Screen() + kImageBytes, BlockOf(img()).begin()));
}

// ---- Blur ------------------------------------------------------------------

// The blur by its rules, over a copy of the whole block: downward from
// offset 63,680 to 321, eight neighbours by offset, in place.
std::vector<uint8_t> ReferenceBlur(std::vector<uint8_t> m) {
  for (int p = 63680; p >= 321; --p) {
    const int sum = m[p - 1] + m[p + 1] + m[p + 320] + m[p - 320] + m[p + 2] + m[p + 319] + m[p - 319] + m[p - 2];
    m[p] = static_cast<uint8_t>(sum / 8);
  }
  return m;
}

uint16_t At(int row, int column) { return static_cast<uint16_t>(row * kImageWidth + column); }

TEST_F(Screen, BlurOfAUniformImageChangesNothing) {
  for (const uint8_t c : {0, 1, 127, 200, 255}) {
    SCOPED_TRACE(static_cast<int>(c));
    host::FillMemory(img(), 0, kImageBytes + 1, c);  // byte 64,000 too
    BlurScreen(img());
    const std::vector<uint8_t> after = host::PeekBytes(img(), 0, kImageBytes + 1);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [=](uint8_t b) { return b == c; }));
  }
}

// The sparse result of a blur: (row, column) -> value of every non-zero pixel.
std::set<std::tuple<int, int, int>> NonZeroPixels(Segment seg) {
  std::set<std::tuple<int, int, int>> s;
  for (int k = 0; k < kImageBytes; ++k)
    if (const uint8_t v = FarPeek8(seg, static_cast<uint16_t>(k))) s.insert({k / kImageWidth, k % kImageWidth, v});
  return s;
}

TEST_F(Screen, BlurOfOneSpotSpreadsRightAndLowerLeft) {
  host::FillMemory(img(), 0, kImageBytes + 1, 0);
  FarPoke8(img(), At(100, 160), 127);
  BlurScreen(img());
  const std::tuple<int, int, int> spread[] = {
      {-2, 2, 1},                                                                //
      {-1, -1, 1}, {-1, 0, 2}, {-1, 1, 4},  {-1, 2, 4}, {-1, 3, 1},              //
      {0, -3, 1},  {0, -2, 2}, {0, -1, 6},  {0, 0, 8},  {0, 1, 19}, {0, 2, 15},  //
      {1, -3, 2},  {1, -2, 4}, {1, -1, 17}, {1, 0, 15},
  };
  std::set<std::tuple<int, int, int>> expected;
  for (const auto& [dr, dc, v] : spread) expected.insert({100 + dr, 160 + dc, v});
  EXPECT_EQ(NonZeroPixels(img()), expected);
}

// The byte just past the image is a neighbour of the first pixels blurred;
// through offset neighbours it reaches the ends of rows 197 and 198.
TEST_F(Screen, BlurTakesTheBytePastTheImageIntoTheLastRows) {
  host::FillMemory(img(), 0, kImageBytes, 0);
  FarPoke8(img(), kImageBytes, 255);
  BlurScreen(img());
  const std::set<std::tuple<int, int, int>> expected = {
      {199, 0, 31}, {198, 0, 4}, {198, 1, 3}, {198, 318, 4}, {198, 319, 3}, {197, 318, 1}, {197, 319, 1},
  };
  EXPECT_EQ(NonZeroPixels(img()), expected);
  EXPECT_EQ(FarPeek8(img(), kImageBytes), 255);
}

TEST_F(Screen, BlurNeverWritesRowZeroTheStartOfRowOneOrTheRestOfRow199) {
  // A checkerboard of 0 and 255: a blur would change every pixel it writes.
  for (int k = 0; k <= kImageBytes; ++k) FarPoke8(img(), static_cast<uint16_t>(k), ((k / 320 + k) & 1) ? 255 : 0);
  const std::vector<uint8_t> before = BlockOf(img());
  BlurScreen(img());
  const std::vector<uint8_t> after = BlockOf(img());
  for (int k = 0; k <= 320; ++k) ASSERT_EQ(after[k], before[k]) << "offset " << k;
  for (int k = At(199, 1); k < kImageBytes; ++k) ASSERT_EQ(after[k], before[k]) << "offset " << k;
  // ... while the first and the last offset it does write both change.
  EXPECT_NE(after[321], before[321]);
  EXPECT_NE(after[At(199, 0)], before[At(199, 0)]);
}

TEST_F(Screen, BlurOfRandomImagesFollowsTheOffsetRules) {
  for (uint32_t seed = 10; seed < 14; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> before = Noise(kBlockBytes, seed);
    PutBlock(img(), before);
    BlurScreen(img());
    ASSERT_EQ(BlockOf(img()), ReferenceBlur(before));
  }
}

// The blur may read offsets 1..64,000 and nothing else: neither offset 0,
// nor the rest of the block, nor the memory around it.  The image is put at
// a segment of its own so that the paragraphs in front of it and the 64 KiB
// behind it can be poisoned freely.
TEST_F(Screen, BlurReadsNothingOutsideOffsetsOneTo64000) {
  constexpr Segment kImage = 0x5000;
  constexpr uint32_t kStart = kImage * 16u;
  const std::vector<uint8_t> image = Noise(kImageBytes + 1, 20);
  auto blurWithPoison = [&](uint32_t seed) {
    const std::vector<uint8_t> noise = Noise(2 * kBlockBytes, seed);
    for (uint32_t i = 0; i < 4096; ++i) host::g_memory[kStart - 4096 + i] = noise[i];                    // in front
    for (uint32_t i = kImageBytes + 1; i < 2 * kBlockBytes; ++i) host::g_memory[kStart + i] = noise[i];  // behind
    for (uint32_t i = 1; i <= kImageBytes; ++i) host::g_memory[kStart + i] = image[i];
    host::g_memory[kStart] = noise[kImageBytes];  // offset 0
    BlurScreen(kImage);
    // Everything outside offsets 321..63,680 must still hold the poison.
    for (uint32_t i = 0; i < 4096; ++i) EXPECT_EQ(host::g_memory[kStart - 4096 + i], noise[i]);
    for (uint32_t i = kImageBytes + 1; i < 2 * kBlockBytes; ++i) EXPECT_EQ(host::g_memory[kStart + i], noise[i]);
    return host::PeekBytes(kImage, 1, kImageBytes);
  };
  const std::vector<uint8_t> first = blurWithPoison(21);
  const std::vector<uint8_t> second = blurWithPoison(22);
  EXPECT_EQ(first, second);
}

// Mostly black images, where the pass may skip what only zeros can reach:
// blocks of noise in the given rows and columns (the rest zero, the byte
// past the image as given), each against the blur by its rules.
struct Patch {
  int firstRow, lastRow, firstColumn, lastColumn;
};

struct SparseCase {
  const char* name;
  std::vector<Patch> patches;
  uint8_t pastImage;
};

const SparseCase kSparse[] = {
    {"the intro's text rows", {{91, 99, 64, 267}}, 0},
    {"one pixel in row 1 at column 0", {{1, 1, 0, 0}}, 0},
    {"one pixel in row 1 at column 1", {{1, 1, 1, 1}}, 0},
    {"only offset 0", {{0, 0, 0, 0}}, 0},
    {"row 0 whole", {{0, 0, 0, 319}}, 0},
    {"the last pixel of the image", {{199, 199, 319, 319}}, 0},
    {"rows 198 and 199", {{198, 199, 100, 140}}, 0},
    {"row 197 at the right edge", {{197, 197, 300, 319}}, 0},
    {"two blocks far apart", {{20, 22, 10, 30}, {150, 151, 200, 260}}, 0},
    {"a text and the byte past the image", {{91, 99, 64, 267}}, 255},
    {"only the byte past the image", {}, 9},
    {"the first rows whole", {{1, 3, 0, 319}}, 0},
    {"a full-width band", {{100, 104, 0, 319}}, 0},
    {"everything zero", {}, 0},
};

class SparseBlur : public Screen, public ::testing::WithParamInterface<SparseCase> {};

TEST_P(SparseBlur, EqualsTheBlurByItsRules) {
  const SparseCase& c = GetParam();
  std::vector<uint8_t> image(kBlockBytes, 0);
  const std::vector<uint8_t> noise = Noise(kBlockBytes, 30);
  for (const Patch& p : c.patches)
    for (int r = p.firstRow; r <= p.lastRow; ++r)
      for (int k = r * kImageWidth + p.firstColumn; k <= r * kImageWidth + p.lastColumn; ++k) image[k] = noise[k] | 1;
  image[kImageBytes] = c.pastImage;
  PutBlock(img(), image);
  BlurScreen(img());
  EXPECT_EQ(Difference(BlockOf(img()), ReferenceBlur(image)), "");
}

INSTANTIATE_TEST_SUITE_P(Images, SparseBlur, ::testing::ValuesIn(kSparse), rows::ByName());

// ---- Retrace ---------------------------------------------------------------

bool RetraceAt(uint64_t t) { return t % host::kFrameNs >= host::kFrameNs - host::kRetraceNs; }

// The start of the first retrace after t that follows a moment with the bit
// clear: where a wait begun at t must return.
uint64_t ExpectedReturn(uint64_t t) {
  const uint64_t frame = t / host::kFrameNs;
  const uint64_t startThis = frame * host::kFrameNs + host::kFrameNs - host::kRetraceNs;
  if (RetraceAt(t)) return startThis + host::kFrameNs;  // the one after the current retrace
  return startThis;
}

struct RetraceStart {
  const char* name;
  uint64_t clock;
};

constexpr uint64_t kF = host::kFrameNs, kR = host::kRetraceNs;
const RetraceStart kRetraceStarts[] = {
    {"frame start", 5 * kF},
    {"mid frame", 5 * kF + kF / 2},
    {"1 ns before a retrace", 6 * kF - kR - 1},
    {"first ns of a retrace", 6 * kF - kR},
    {"mid retrace", 6 * kF - kR / 2},
    {"last ns of a retrace", 6 * kF - 1},
    {"1 ns before a BIOS tick", host::kTickNs - 1},  // the tick count moves on once during the wait
};

class WaitFrom : public Screen, public ::testing::WithParamInterface<RetraceStart> {};

TEST_P(WaitFrom, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  const RetraceStart& c = GetParam();
  host::SetClockNs(c.clock);
  const uint32_t seen = host::RetracesSeen();
  WaitRetrace();
  const uint64_t target = ExpectedReturn(c.clock);
  const uint64_t now = host::ClockNs();
  EXPECT_GE(now, target);
  EXPECT_LE(now, target + 2 * host::kPortAccessNs);  // at most the read that saw it, and one more
  EXPECT_TRUE(host::ClockInRetrace());
  EXPECT_EQ(host::RetracesSeen(), seen + 1);
}

INSTANTIATE_TEST_SUITE_P(Clock, WaitFrom, ::testing::ValuesIn(kRetraceStarts), rows::ByName());

TEST_F(Screen, WaitRetraceStartedInsideARetraceSkipsIt) {
  host::StartInsideRetrace();
  ASSERT_TRUE(host::ClockInRetrace());
  const uint64_t frames = host::FramesElapsed();
  WaitRetrace();
  EXPECT_EQ(host::FramesElapsed(), frames + 1);  // the retrace it started in does not count
  EXPECT_TRUE(host::ClockInRetrace());
  EXPECT_LT(host::ClockNs() % host::kFrameNs - (host::kFrameNs - host::kRetraceNs), 2 * host::kPortAccessNs);
}

struct GiveUp {
  const char* name;
  uint8_t status;  // what port 3DAh reads, whatever the clock
  uint64_t clock;  // at the call
};

constexpr uint64_t kT = host::kTickNs;
const GiveUp kGiveUps[] = {
    {"no retrace ever, called on a tick", 0x00, 7 * kT},
    {"no retrace ever, called just before a tick", 0x00, 8 * kT - 1},
    {"a retrace that never ends, called on a tick", 0xFF, 7 * kT},
    {"a retrace that never ends, mid tick", 0xFF, 7 * kT + kT / 2},
    {"no retrace ever, the tick count past 65,535", 0x00, 65535 * kT + kT / 3},
};

class WaitGivesUp : public Screen, public ::testing::WithParamInterface<GiveUp> {};

// Without a retrace to wait for, the wait returns once the BIOS tick count
// has moved on twice: more than one tick after the call and at most two.
TEST_P(WaitGivesUp, WaitRetraceReturnsAfterTwoTicks) {
  const GiveUp& c = GetParam();
  host::FreezeInputStatus(c.status);
  host::SetClockNs(c.clock);
  WaitRetrace();
  const uint64_t secondTick = (c.clock / kT + 2) * kT;
  EXPECT_GE(host::ClockNs(), secondTick);
  EXPECT_LE(host::ClockNs(), secondTick + 2 * host::kPortAccessNs);
}

INSTANTIATE_TEST_SUITE_P(Status, WaitGivesUp, ::testing::ValuesIn(kGiveUps), rows::ByName());

// ---- Slots -----------------------------------------------------------------

class Slots : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
};

TEST_F(Slots, ThreeDistinctBlocksOfAWhole64KiBEach) {
  AllocScratch();
  AllocSheet();
  AllocWork();
  const Slot* slots[] = {&scratch, &sheet, &work};
  std::vector<host::HeapBlock> expected;
  for (const Slot* s : slots) {
    expected.push_back({s->segment, 4096});
  }
  std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.segment < b.segment; });
  EXPECT_EQ(host::HeapBlocks(), expected);
  for (size_t i = 1; i < expected.size(); ++i)
    EXPECT_GE(uint32_t{expected[i].segment} - expected[i - 1].segment, 4096u);  // no overlap

  // Every offset 0..65,535 of each slot is its own: write all three whole,
  // then each still holds its own bytes and the heap chain is intact.
  for (size_t i = 0; i < 3; ++i) PutBlock(slots[i]->segment, Noise(kBlockBytes, 30 + i));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Difference(BlockOf(slots[i]->segment), Noise(kBlockBytes, 30 + i)), "");
  EXPECT_EQ(host::HeapBlocks().size(), 3u);

  FreeScratch();
  FreeSheet();
  FreeWork();
  EXPECT_TRUE(host::HeapBlocks().empty());
}

TEST_F(Slots, AllocAndFreeLeaveTheHeapAsItWas) {
  AllocScratch();  // something in front, so the freed block has a neighbour
  const auto blocks = host::HeapBlocks();
  const uint16_t largest = host::HeapLargestFree();
  struct Pair {
    void (*alloc)();
    void (*free)();
    Slot* slot;
  } pairs[] = {{AllocSheet, FreeSheet, &sheet}, {AllocWork, FreeWork, &work}};
  for (const Pair& p : pairs) {
    p.alloc();
    const Segment first = p.slot->segment;
    p.free();
    EXPECT_EQ(host::HeapBlocks(), blocks);
    EXPECT_EQ(host::HeapLargestFree(), largest);
    p.alloc();  // the same place is handed out again
    EXPECT_EQ(p.slot->segment, first);
    p.free();
  }
}

TEST_F(Slots, AllocationDoesNotClear) {
  host::FillFreeHeap(0x6B);
  AllocWork();
  const std::vector<uint8_t> fresh = BlockOf(work.segment);
  EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](uint8_t b) { return b == 0x6B; }));
  const std::vector<uint8_t> written = Noise(kBlockBytes, 40);
  PutBlock(work.segment, written);
  FreeWork();
  AllocWork();
  EXPECT_EQ(Difference(BlockOf(work.segment), written), "");
}

struct Exhaustion {
  const char* name;
  uint32_t paragraphs;  // heap size, headers included
  int allocated;        // slots obtained before the failing one
};

const Exhaustion kExhaustions[] = {
    {"no room at all", 4096, 0},
    {"room for one, one paragraph short of two", 2 * 4097 - 1, 1},
    {"room for two, one paragraph short of three", 3 * 4097 - 1, 2},
};

// When the heap cannot supply a slot the program ends at once with
// "Runtime error 203 at SSSS:OOOO." and exit code 203, without releasing.
class SlotsExhausted : public Slots, public ::testing::WithParamInterface<Exhaustion> {};

TEST_P(SlotsExhausted, EndsWithRuntimeError203) {
  const Exhaustion& c = GetParam();
  host::SetHeapParagraphs(c.paragraphs);
  int done = 0;
  const host::RunResult r = host::RunProgram([&] {
    AllocScratch();
    ++done;
    AllocSheet();
    ++done;
    AllocWork();
    ++done;
  });
  EXPECT_EQ(done, c.allocated);
  EXPECT_FALSE(r.returned);
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.runError, 203);
  EXPECT_EQ(r.fault, "");
  EXPECT_EQ(r.heapBlocksLeft, static_cast<size_t>(c.allocated));
  ASSERT_FALSE(r.transcript.empty());
  EXPECT_TRUE(std::regex_match(r.transcript.back(), std::regex(R"(Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
      << r.transcript.back();
}

INSTANTIATE_TEST_SUITE_P(Heap, SlotsExhausted, ::testing::ValuesIn(kExhaustions), rows::ByName());

TEST_F(Slots, ThreeSlotsFitExactlyInThreeTimes4097Paragraphs) {
  host::SetHeapParagraphs(3 * 4097);
  const host::RunResult r = host::RunProgram([] {
    AllocScratch();
    AllocSheet();
    AllocWork();
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(r.runError, 0);
  EXPECT_EQ(r.heapBlocksLeft, 3u);
}

}  // namespace
