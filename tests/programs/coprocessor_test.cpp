// modesetup on a machine whose coprocessor the BIOS or an earlier program
// left in another state than FNINIT's: the same frames, the same port
// accesses (the palette ramps among them) and the same VMODE.CFG as after
// FNINIT, and the coprocessor left as FNINIT leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostpc.h"
#include "setup/setup.h"
#include "tests/support/menu_items.h"
#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

struct Outcome {
  host::RunResult result;
  std::vector<std::string> frames;  // the pixels and the DAC of each frame shown
  std::vector<host::PortEvent> ports;
  std::string modeFile;
  uint16_t controlWordLeft;
};

Outcome RunWith(uint16_t controlWord) {
  host::Reset();
  host::WriteHostFile("vcfg.dat", menu_items::ReadAsset("VCFG.DAT"));
  host::SetFpuControlWord(controlWord);
  Outcome o;
  host::SetFrameHook([&](const uint8_t* pixels, const uint8_t* dac) {
    o.frames.push_back(std::string(pixels, pixels + 64000) + std::string(dac, dac + 768));
  });
  host::QueueKeys(host::kKeyDown + host::kKeyDown + host::kKeyRight + host::kKeyEnter);
  o.result = host::RunProgram(SetupMain);
  o.ports = host::PortLog();
  o.modeFile = host::ReadHostFile("vmode.cfg");
  o.controlWordLeft = host::FpuControlWord();
  return o;
}

struct Inherited {
  const char* name;
  uint16_t controlWord;
};

class InheritedControlWord : public ::testing::TestWithParam<Inherited> {};

TEST_P(InheritedControlWord, ChangesNothing) {
  const Outcome want = RunWith(host::kFpuInitControlWord);
  ASSERT_EQ(want.result.transcript, (std::vector<std::string>{"Settings saved."}));
  const Outcome got = RunWith(GetParam().controlWord);
  EXPECT_EQ(got.result.fault, "");
  EXPECT_EQ(got.result.exitCode, 0);
  EXPECT_EQ(got.result.transcript, want.result.transcript);
  EXPECT_EQ(got.modeFile, want.modeFile);
  ASSERT_EQ(got.frames.size(), want.frames.size());
  for (size_t i = 0; i < want.frames.size(); ++i) EXPECT_TRUE(got.frames[i] == want.frames[i]) << "frame " << i;
  EXPECT_TRUE(got.ports == want.ports) << "the port accesses differ";
  // Not given back: the next program finds FNINIT's state.
  EXPECT_EQ(got.controlWordLeft, host::kFpuInitControlWord);
}

// Masks in bits 0-5 (invalid, denormal, zero divide, overflow, underflow,
// precision; set = masked), precision in bits 8-9 (24, -, 53, 64 bits),
// rounding in bits 10-11 (nearest, down, up, toward zero).
INSTANTIATE_TEST_SUITE_P(Coprocessor, InheritedControlWord,
                         ::testing::Values(Inherited{"reset state, every exception unmasked", 0x0040},
                                           Inherited{"toward zero, 24-bit precision", 0x0C7F},
                                           Inherited{"up, 53-bit, only precision masked", 0x0A60},
                                           Inherited{"down, invalid operation unmasked", 0x077E}),
                         rows::ByName());

}  // namespace
