// vmode.cfg: the 17-byte record, and a replace that never loses the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostpc.h"
#include "setup/setup.h"

namespace {

const ModeEntry kBuiltIn{0x13, 320, 200, 8};
const std::string kOld = "an earlier, longer vmode.cfg of 40 bytes";

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The names in the working directory, upper-cased as DOS shows them.
std::vector<std::string> Directory() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(host::FileDirectory())) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(toupper(c));
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ModeFile : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
};

TEST_F(ModeFile, RecordBytes) {
  const std::string builtIn = Bytes({0x13, 0, 0, 0, 0x40, 1, 0, 0, 0xC8, 0, 0, 0, 8, 0, 0, 0});
  ASSERT_TRUE(SaveModeChoice(kBuiltIn, false));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), builtIn + Bytes({0}));
  ASSERT_TRUE(SaveModeChoice(kBuiltIn, true));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), builtIn + Bytes({1}));

  // The full size is stored in the emulated view too.
  ASSERT_TRUE(SaveModeChoice(ModeEntry{0x101, 640, 480, 8}, true));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"),
            Bytes({0x01, 0x01, 0, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0, 8, 0, 0, 0, 1}));
  EXPECT_EQ(Directory(), std::vector<std::string>{"VMODE.CFG"});
}

TEST_F(ModeFile, ReplacesALongerFileAndSavesRepeatably) {
  host::WriteHostFile("VMODE.CFG", kOld);
  ASSERT_TRUE(SaveModeChoice(ModeEntry{0x118, 1024, 768, 32}, false));
  const std::string first = host::ReadHostFile("vmode.cfg");
  EXPECT_EQ(first.size(), 17u);
  ASSERT_TRUE(SaveModeChoice(ModeEntry{0x118, 1024, 768, 32}, false));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), first);
  EXPECT_EQ(Directory(), std::vector<std::string>{"VMODE.CFG"});
  EXPECT_EQ(host::OpenFileCount(), 0u);
}

TEST_F(ModeFile, ReadOnlyFileStaysAsItWas) {
  host::WriteHostFile("VMODE.CFG", kOld, /*readOnly=*/true);
  EXPECT_FALSE(SaveModeChoice(kBuiltIn, false));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), kOld);
  EXPECT_EQ(Directory(), std::vector<std::string>{"VMODE.CFG"});
}

// Every failure gives false, leaves the old file byte for byte (or no file
// when there was none) and no temporary file behind.
TEST_F(ModeFile, FailuresLoseNothing) {
  // With an old file, the save first opens and closes it, and renames it
  // aside before the new one is renamed into place.
  struct Fault {
    const char* name;
    void (*inject)(bool hadFile);
  } faults[] = {
      {"create refused", [](bool) { host::FailNth(host::FileOp::Create, 1, host::kDosTooManyOpenFiles); }},
      {"write fails", [](bool) { host::FailNth(host::FileOp::Write, 1, kDosAccessDenied); }},
      {"write short (disk full)", [](bool) { host::ShortWriteNth(1, 16); }},
      {"disk full", [](bool) { host::SetDiskFreeBytes(3); }},
      {"close of the new file fails",
       [](bool hadFile) { host::FailNth(host::FileOp::Close, hadFile ? 2 : 1, kDosAccessDenied); }},
      {"rename into place fails",
       [](bool hadFile) { host::FailNth(host::FileOp::Rename, hadFile ? 2 : 1, kDosAccessDenied); }},
      {"rename of the old file fails",
       [](bool) { host::FailNth(host::FileOp::Rename, 1, kDosAccessDenied); }},
  };
  for (bool hadFile : {true, false}) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(f.name) + (hadFile ? ", old file" : ", no old file"));
      host::Reset();
      if (hadFile) host::WriteHostFile("VMODE.CFG", kOld);
      if (!hadFile && std::string(f.name) == "rename of the old file fails") continue;
      f.inject(hadFile);
      EXPECT_FALSE(SaveModeChoice(kBuiltIn, true));
      EXPECT_EQ(host::HostFileExists("vmode.cfg"), hadFile);
      if (hadFile) {
        EXPECT_EQ(host::ReadHostFile("vmode.cfg"), kOld);
      }
      EXPECT_EQ(Directory(), hadFile ? std::vector<std::string>{"VMODE.CFG"} : std::vector<std::string>{});
      EXPECT_EQ(host::OpenFileCount(), 0u);
    }
  }
}

}  // namespace
