// The DAC operations, checked port access by port access: every entry gets
// its index written anew, components go red, green, blue.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gfx/palette.h"
#include "hostpc.h"
#include "platform/vga.h"
#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

using host::PortEvent;
using host::Rgb;

// The middle member tells a write (true) from a read (false), so comparing logs checks the
// direction of each access as well as its port and value.
PortEvent Out(uint16_t port, uint8_t v) { return {port, true, v}; }
PortEvent In(uint16_t port, uint8_t v) { return {port, false, v}; }

// The accesses of one entry write: index to 3C8h, then red, green, blue.
void AppendWrite(std::vector<PortEvent>& log, uint8_t index, Rgb c) {
  // The index is appended even when it follows on from the previous entry, so code that relied on
  // the DAC stepping its index by itself would give a shorter log and fail the comparison.
  log.insert(log.end(),
             {Out(kPortDacWriteIndex, index), Out(kPortDacData, c.r), Out(kPortDacData, c.g), Out(kPortDacData, c.b)});
}

// Base of all the suites here: each test starts from the same marked DAC and an empty port log,
// and can therefore compare the complete log with ==.
class Dac : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    // A recognisable DAC: entry i = (i mod 64, (i + 21) mod 64, (i * 7) mod 64).
    for (int i = 0; i < 256; ++i) host::PokeDacEntry(static_cast<uint8_t>(i), Marker(static_cast<uint8_t>(i)));
    // Must stay last in the setup, so that no access made while preparing the DAC counts towards a
    // test's log.
    host::ClearPortLog();
  }
  // The pattern repeats every 64 entries: 8 and 200 both give (8, 29, 56). Colours alone cannot
  // tell such entries apart; the index bytes in the port log do.
  static Rgb Marker(uint8_t i) {
    return {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i + 21) % 64), static_cast<uint8_t>(i * 7 % 64)};
  }
  // A copy of 256 entries of 3 bytes, so a snapshot taken before an operation is not changed by
  // it.
  static std::vector<uint8_t> DacBytes() { return {host::Dac(), host::Dac() + 768}; }
};

TEST_F(Dac, SetDacEntryWritesIndexThenRedGreenBlue) {
  ::SetDacEntry(200, 1, 2, 63);
  std::vector<PortEvent> expected;
  AppendWrite(expected, 200, {1, 2, 63});
  EXPECT_EQ(host::PortLog(), expected);
  EXPECT_EQ(host::DacEntry(200), (Rgb{1, 2, 63}));
  EXPECT_EQ(host::DacEntry(201), Marker(201));
}

TEST_F(Dac, ReadDacWritesTheReadIndexBeforeEveryEntry) {
  Palette p;
  ReadDac(p);
  std::vector<PortEvent> expected;
  for (int i = 0; i < 256; ++i) {
    const Rgb c = Marker(static_cast<uint8_t>(i));
    expected.insert(expected.end(), {Out(kPortDacReadIndex, static_cast<uint8_t>(i)), In(kPortDacData, c.r),
                                     In(kPortDacData, c.g), In(kPortDacData, c.b)});
    // The parentheses around Rgb{...} keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ((Rgb{p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]}), c) << "entry " << i;
  }
  EXPECT_EQ(host::PortLog(), expected);
}

// The random components stay below 64, so adding 0 never meets the limit of 63 and the upload must
// reproduce each byte exactly.
TEST_F(Dac, ReadDacThenUploadOfZeroLeavesTheDacAsItWas) {
  std::mt19937 rng(7);
  for (int i = 0; i < 256; ++i)
    host::PokeDacEntry(static_cast<uint8_t>(i), {static_cast<uint8_t>(rng() % 64), static_cast<uint8_t>(rng() % 64),
                                                 static_cast<uint8_t>(rng() % 64)});
  const std::vector<uint8_t> before = DacBytes();
  Palette p;
  ReadDac(p);
  UploadBrightened(p, 0, 0, 255);
  EXPECT_EQ(DacBytes(), before);
}

// ---- UploadBrightened: which entries, in which order -----------------------

struct RangeCase {
  const char* name;
  uint8_t first, last;
  int16_t added;
};

// The rows ending at 255 matter because an 8-bit counter can never exceed 255: a loop that only
// tests `i <= last` on such a counter would not end.
const RangeCase kRanges[] = {
    {"first after last writes nothing", 9, 8, 0},         {"whole range reversed writes nothing", 255, 0, 10},
    {"first equals last writes one entry", 77, 77, 3},    {"only entry 255", 255, 255, 0},
    {"entries 0 to 255 stopping after 255", 0, 255, 0},   {"a tail ending at 255", 250, 255, 1},
    {"entries 0 to 255 at 64 are all white", 0, 255, 64},
};

class DacRange : public Dac, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DacRange, UploadBrightenedWritesExactlyTheRangeInAscendingOrder) {
  const RangeCase& c = GetParam();
  Palette p;
  for (int i = 0; i < 768; ++i) p.rgb[i] = static_cast<uint8_t>(i * 5 % 64);
  // Kept because the expected values below are computed from p after the upload; the last check
  // shows that the upload did not alter p.
  const Palette original = p;
  UploadBrightened(p, c.added, c.first, c.last);
  std::vector<PortEvent> expected;
  for (int i = c.first; i <= c.last && c.first <= c.last; ++i) {
    // No modulo is needed here: components are at most 63 and the largest addition is 64, so a sum
    // reaches at most 127, which is then limited to 63.
    auto v = [&](int k) { return static_cast<uint8_t>(std::min(p.rgb[3 * i + k] + c.added, 63)); };
    AppendWrite(expected, static_cast<uint8_t>(i), {v(0), v(1), v(2)});
  }
  EXPECT_EQ(host::PortLog(), expected);
  EXPECT_EQ(std::vector<uint8_t>(p.rgb, p.rgb + 768), std::vector<uint8_t>(original.rgb, original.rgb + 768));
}

INSTANTIATE_TEST_SUITE_P(Ranges, DacRange, ::testing::ValuesIn(kRanges), rows::ByName());

TEST_F(Dac, UploadBrightenedAt64TurnsEveryEntryWhite) {
  Palette p;
  for (int i = 0; i < 768; ++i) p.rgb[i] = static_cast<uint8_t>(i % 64);
  UploadBrightened(p, 64, 0, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(host::DacEntry(static_cast<uint8_t>(i)), (Rgb{63, 63, 63})) << i;
}

// Each component is (component + added) modulo 256, then limited to 63: a
// sum that wraps past 255 comes out small, not white.
TEST_F(Dac, UploadBrightenedAddsModulo256ThenLimitsTo63) {
  // Negative additions wrap too: 10 - 1 gives 9, but 0 - 1 becomes 255 and is limited to 63.
  // Likewise 63 + 200 = 263 wraps to 7, and 0 + 320 leaves 64, written as 63.
  struct Case {
    uint8_t component;
    int16_t added;
    uint8_t written;
  } cases[] = {
      {0, 0, 0},    {63, 0, 63},  {20, 43, 63},  {20, 44, 63}, {62, 1, 63},  {100, 0, 63},
      {255, 0, 63}, {63, 200, 7}, {250, 6, 0},   {250, 10, 4}, {0, 256, 0},  {5, 256 + 3, 8},
      {10, -1, 9},  {0, -1, 63},  {10, -20, 63}, {1, -256, 1}, {0, 320, 63}, {200, 100, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.component} << " + " << c.added);
    Palette p{};
    p.rgb[3 * 9] = c.component;      // red
    p.rgb[3 * 9 + 1] = c.component;  // green
    p.rgb[3 * 9 + 2] = c.component;  // blue
    // All cases share one test, so the previous case's accesses have to go before the next upload.
    host::ClearPortLog();
    UploadBrightened(p, c.added, 9, 9);
    std::vector<PortEvent> expected;
    AppendWrite(expected, 9, {c.written, c.written, c.written});
    EXPECT_EQ(host::PortLog(), expected);
  }
}

// ---- The two ramps ---------------------------------------------------------

struct Check {
  int i;
  uint8_t red[3];   // RedRamp: red, green, blue of entry base + i
  uint8_t blue[3];  // BlueRamp
};

// Entries 5, 11 and 127 tell rounding to the nearest from truncation (which
// would give 2, 6 and 62 for the tinted component); entry 44 lies closest
// to a half (63 sin x = 32.5028).
constexpr Check kChecks[] = {
    {1, {0, 0, 0}, {0, 0, 0}},         {2, {1, 1, 1}, {1, 1, 1}},         {5, {3, 2, 2}, {2, 2, 3}},
    {11, {7, 5, 5}, {5, 5, 7}},        {16, {10, 8, 8}, {8, 8, 10}},      {32, {20, 16, 16}, {16, 16, 20}},
    {44, {27, 22, 22}, {22, 22, 27}},  {64, {38, 32, 32}, {32, 32, 38}},  {96, {53, 48, 48}, {48, 48, 53}},
    {120, {61, 60, 60}, {60, 60, 61}}, {127, {63, 63, 63}, {63, 63, 63}},
};

struct RampCase {
  const char* name;
  void (*ramp)(uint8_t);
  // Selects the expected column of kChecks and which component carries the tint: blue if true, red
  // if false.
  bool blue;
  uint8_t base;
};

// From base 200 the ramp covers 200..255 and goes on at 0..71, since 200 + 127 = 327 wraps to 71.
const RampCase kRamps[] = {
    {"RedRamp at 0", RedRamp, false, 0},
    {"BlueRamp at 128", BlueRamp, true, 128},
    {"RedRamp at 128", RedRamp, false, 128},
    {"BlueRamp at 0", BlueRamp, true, 0},
    {"RedRamp at 200 wraps past 255", RedRamp, false, 200},
};

class Ramp : public Dac, public ::testing::WithParamInterface<RampCase> {};

TEST_P(Ramp, MatchesTheCheckValues) {
  const RampCase& r = GetParam();
  r.ramp(r.base);
  for (const Check& c : kChecks) {
    SCOPED_TRACE(c.i);
    const uint8_t* v = r.blue ? c.blue : c.red;
    EXPECT_EQ(host::DacEntry(static_cast<uint8_t>(r.base + c.i)), (Rgb{v[0], v[1], v[2]}));
  }
  EXPECT_EQ(host::DacEntry(r.base), (Rgb{0, 0, 0}));
}

// Entries base+1..base+127 in ascending order, then base = black, each with
// its own index write; the other 128 entries are not touched.
TEST_P(Ramp, WritesItsEntriesInOrderAndLeavesTheOtherHalf) {
  const RampCase& r = GetParam();
  r.ramp(r.base);
  std::vector<PortEvent> expected;
  for (int i = 1; i <= 127; ++i) {
    // Rounded to the nearest, not truncated. For i = 44: s = 33, h = 22 and t = (22 + 33) / 2 =
    // 27, the value kChecks lists for that entry.
    const int s = static_cast<int>(std::lround(63 * std::sin(i * M_PI / 255)));
    const uint8_t h = static_cast<uint8_t>(i / 2), t = static_cast<uint8_t>((h + s) / 2);
    AppendWrite(expected, static_cast<uint8_t>(r.base + i), r.blue ? Rgb{h, h, t} : Rgb{t, h, h});
  }
  AppendWrite(expected, r.base, {0, 0, 0});
  EXPECT_EQ(host::PortLog(), expected);
  // Indices wrap here as well: with base 200 these are entries 72..199, which must still hold the
  // markers from the setup.
  for (int i = 128; i < 256; ++i) {
    const uint8_t e = static_cast<uint8_t>(r.base + i);
    EXPECT_EQ(host::DacEntry(e), Marker(e)) << "entry " << int{e};
  }
}

INSTANTIATE_TEST_SUITE_P(Ramps, Ramp, ::testing::ValuesIn(kRamps), rows::ByName());

}  // namespace
