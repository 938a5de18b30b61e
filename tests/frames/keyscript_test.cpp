// The previewer's key scripts and the bytes DOS would hand over for them.
#include <gtest/gtest.h>

#include <string>

#include "pcsim.h"

namespace {

using namespace std::string_literals;

struct Case {
  const char* script;
  std::string bytes;
};

TEST(KeyScript, Bytes) {
  const Case kCases[] = {
      {"down down right enter", "\0\x50\0\x50\0\x4D\r"s},
      {"up left", "\0\x48\0\x4B"s},
      {"ESC Enter Return escape", "\x1B\r\r\x1B"},
      {"H P K M h", "HPKMh"},
      {"0x03 0x0 0xff", "\x03\0\xFF"s},
      {"0 x *", "0x*"},
      {"down*3,enter", "\0\x50\0\x50\0\x50\r"s},
      {"space tab backspace", " \t\b"},
      {"# the first row\n  down\t# then save\nenter\n", "\0\x50\r"s},
      {"", ""},
  };
  for (const Case& c : kCases) {
    std::string bytes, error;
    EXPECT_TRUE(pcsim::ParseKeyScript(c.script, bytes, error)) << c.script << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.script;
  }
}

TEST(KeyScript, Refused) {
  for (const char* script : {"dwn", "0xZZ", "0x123", "down*x", "enter*", "right *2"}) {
    std::string bytes = "kept", error;
    EXPECT_FALSE(pcsim::ParseKeyScript(script, bytes, error)) << script;
    EXPECT_FALSE(error.empty()) << script;
    EXPECT_EQ(bytes, "kept") << script;
  }
}

}  // namespace
