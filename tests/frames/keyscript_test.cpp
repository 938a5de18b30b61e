// The previewer's key scripts and the bytes DOS would hand over for them;
// its cards by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pcsim_lib.h"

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

// A capture dropped into the captures folder is a card by its name, with no
// list to edit; a name with no capture there is refused naming the ones there.
TEST(Cards, ACaptureDroppedIntoTheFolderIsFoundByName) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("pcsim-cards-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/captures/qemu_cirrus.vbecap",
                folder / "users_card.vbecap", fs::copy_options::overwrite_existing);
  host::AdapterProfile card;
  std::string what, error;
  EXPECT_TRUE(pcsim::LoadCard("users_card", folder.string(), card, what, error)) << error;
  EXPECT_NE(what.find("users_card.vbecap"), std::string::npos) << what;
  EXPECT_FALSE(pcsim::LoadCard("svga_s3", folder.string(), card, what, error));
  EXPECT_NE(error.find("(use users_card, standard, novbe"), std::string::npos) << error;
  fs::remove_all(folder);
}
