// The DAC ports with their auto-increment and log, and the retrace signal on
// the simulated clock.
#include "machine_test.h"

using host::PortEvent;
using host::Rgb;

using DacTest = MachineTest;
using RetraceTest = MachineTest;

TEST_F(DacTest, WritesAdvanceAfterThreeComponentsAndAreLogged) {
  host::ClearPortLog();
  Out8(0x3C8, 5);
  for (uint8_t v : {1, 2, 3, 4, 5, 0x7F}) Out8(0x3C9, v);
  EXPECT_EQ(host::DacEntry(5), (Rgb{1, 2, 3}));
  EXPECT_EQ(host::DacEntry(6), (Rgb{4, 5, 0x3F}));  // six bits per component
  const std::vector<PortEvent> expected = {{0x3C8, true, 5}, {0x3C9, true, 1}, {0x3C9, true, 2},   {0x3C9, true, 3},
                                           {0x3C9, true, 4}, {0x3C9, true, 5}, {0x3C9, true, 0x7F}};
  EXPECT_EQ(host::PortLog(), expected);
  host::ClearPortLog();
  EXPECT_TRUE(host::PortLog().empty());
}

TEST_F(DacTest, ReadsAdvanceAfterThreeComponents) {
  host::PokeDacEntry(255, {10, 20, 30});
  host::PokeDacEntry(0, {40, 50, 60});
  Out8(0x3C7, 255);
  EXPECT_EQ(In8(0x3C7), 3);  // the state register: read mode
  std::vector<uint8_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(In8(0x3C9));
  EXPECT_EQ(got, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));  // the index wraps from 255 to 0
  Out8(0x3C8, 9);
  EXPECT_EQ(In8(0x3C7), 0);  // write mode
  // A new index starts a new entry, whatever component came last.
  Out8(0x3C9, 1);
  Out8(0x3C8, 7);
  for (uint8_t v : {7, 8, 9}) Out8(0x3C9, v);
  EXPECT_EQ(host::DacEntry(7), (Rgb{7, 8, 9}));
  EXPECT_EQ(host::DacEntry(9).r, 1);
}

TEST_F(RetraceTest, FrameAndRetraceLengthsInPortReads) {
  // From power-on (start of the display period): reads until bit 3 sets,
  // then reads while it stays set; each read costs one microsecond.
  uint64_t display = 0, retrace = 0;
  while (!(In8(0x3DA) & 0x08)) ++display;
  while (In8(0x3DA) & 0x08) ++retrace;
  EXPECT_NEAR(static_cast<double>(display), (host::kFrameNs - host::kRetraceNs) / 1000.0, 1.0);
  EXPECT_NEAR(static_cast<double>(retrace), host::kRetraceNs / 1000.0, 1.0);
  EXPECT_GE(retrace, 500u);
  EXPECT_LE(retrace, 1000u);
  EXPECT_EQ(host::RetracesSeen(), 1u);
  EXPECT_EQ(host::StatusReads(), display + retrace + 2);
  EXPECT_EQ(host::ClockNs(), host::StatusReads() * host::kPortAccessNs);
}

TEST_F(RetraceTest, WaitsCountOneFrameEachWhereverTheyStart) {
  struct Case {
    bool startInside;
    int waits;
  };
  for (const Case c : {Case{false, 1}, Case{false, 5}, Case{true, 1}, Case{true, 3}}) {
    host::Reset();
    if (c.startInside) host::StartInsideRetrace();
    ASSERT_EQ(host::ClockInRetrace(), c.startInside);
    const uint64_t frames = host::FramesElapsed();
    for (int i = 0; i < c.waits; ++i) WaitForRetrace();
    EXPECT_EQ(host::RetracesSeen(), static_cast<uint32_t>(c.waits));
    EXPECT_EQ(host::FramesElapsed() - frames, static_cast<uint64_t>(c.waits)) << "inside=" << c.startInside;
    // The last wait returned at the very start of a retrace.
    EXPECT_TRUE(host::ClockInRetrace());
    const uint64_t start = host::FramesElapsed() * host::kFrameNs - host::kRetraceNs;
    EXPECT_LE(host::ClockNs() - start, 2 * host::kPortAccessNs);
  }
}

TEST_F(RetraceTest, StatusReadsAreCountedNotLoggedUnlessAsked) {
  host::ClearPortLog();
  In8(0x3DA);
  EXPECT_TRUE(host::PortLog().empty());
  host::LogStatusReads(true);
  const uint8_t v = In8(0x3DA);
  ASSERT_EQ(host::PortLog().size(), 1u);
  EXPECT_EQ(host::PortLog()[0], (PortEvent{0x3DA, false, v}));
  EXPECT_EQ(host::StatusReads(), 2u);
}

TEST_F(RetraceTest, AFrozenStatusRegisterReadsTheSameWhateverTheClock) {
  for (uint8_t value : {0x00, 0xFF}) {
    host::Reset();
    host::FreezeInputStatus(value);
    for (uint64_t t = 0; t < 3 * host::kFrameNs; t += 997'000) {
      host::SetClockNs(t);
      ASSERT_EQ(In8(kPortInputStatus), value);
    }
    EXPECT_EQ(host::RetracesSeen(), 0u);
  }
}

// A loop that polls the status register for ever (a retrace wait without a
// way out) ends the run with a fault instead of hanging the test.
TEST_F(RetraceTest, PollingTheStatusForEverIsAFault) {
  host::FreezeInputStatus(0x00);
  const host::RunResult r = host::RunProgram([] {
    while (!(In8(kPortInputStatus) & kStatusRetrace)) {
    }
  });
  EXPECT_NE(r.fault.find("polls port 3DAh for ever"), std::string::npos) << r.fault;
}
