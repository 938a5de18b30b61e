// vmode.cfg: the 17-byte record, and a save that believes no DOS: every
// failure (told or hidden) leaves the old file byte for byte, no other file
// is ever touched, and power lost after any call leaves a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostpc.h"
#include "setup/setup.h"
#include "tests/support/rows.h"
#include "tests/support/vmode_cfg.h"

namespace {

using host::FileOp;
using rows::PrintTo;
using vmode_cfg::Record;

const ModeEntry kBuiltIn{0x13, 320, 200, 8};
const ModeEntry kChosen{0x118, 1024, 768, 32};
const std::string kOld = "an earlier, longer vmode.cfg of 40 bytes";

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

const std::string kOldRecord = Record(ModeEntry{0x105, 1024, 768, 8}, true);
const std::string kNew = Record(kChosen, false);

// The working directory: each name, upper-cased as DOS shows it, with its
// bytes ("<dir>" for a directory).
std::map<std::string, std::string> Directory() {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(host::FileDirectory())) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(toupper(c));
    files[n] = e.is_directory() ? "<dir>" : host::ReadHostFile(n);
  }
  return files;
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
  EXPECT_EQ(Directory(), (std::map<std::string, std::string>{
                             {"VMODE.CFG", Bytes({0x01, 0x01, 0, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0, 8, 0, 0, 0, 1})}}));
  EXPECT_EQ(host::OpenFileCount(), 0u);
}

// ---- One row per situation: the disk before, what goes wrong, the result.

struct Situation {
  const char* name;
  std::optional<std::string> old;  // VMODE.CFG before the save
  std::function<void()> arrange;   // faults, lies, other files
  bool saved;                      // the result, and so what VMODE.CFG holds after
};

class ModeFileSituation : public ::testing::TestWithParam<Situation> {
 protected:
  void SetUp() override { host::Reset(); }
};

TEST_P(ModeFileSituation, SavesOrLeavesTheOldFileAndNothingElseChanges) {
  const Situation& s = GetParam();
  if (s.old) host::WriteHostFile("VMODE.CFG", *s.old);
  host::WriteHostFile("VMODE.OLD", "the user's own file");
  host::WriteHostFile("VMODE.$$$", "and another");
  if (s.arrange) s.arrange();
  std::map<std::string, std::string> expected = Directory();

  EXPECT_EQ(SaveModeChoice(kChosen, false), s.saved);
  if (s.saved) expected["VMODE.CFG"] = kNew;
  EXPECT_EQ(Directory(), expected);
  EXPECT_EQ(host::OpenFileCount(), 0u);
  EXPECT_EQ(host::PendingIoError(), 0);
}

void Mkdir(const char* name) { std::filesystem::create_directory(host::FileDirectory() + "/" + name); }
// The file's first write goes to the record, the second (if any) to the cut
// or the putting back.
void FailWrite(unsigned n) { host::FailNth(FileOp::Write, n, kDosAccessDenied); }

const Situation kSituations[] = {
    {"no_file", std::nullopt, nullptr, true},
    {"old_record", kOldRecord, nullptr, true},
    {"old_longer_file", kOld, nullptr, true},
    {"old_shorter_file", "short", nullptr, true},
    {"old_empty_file", "", nullptr, true},
    // A full disk: the record goes over the bytes the file already has.
    {"full_disk_old_record", kOldRecord, [] { host::SetDiskFreeBytes(0); }, true},
    {"full_disk_old_longer_file", kOld, [] { host::SetDiskFreeBytes(0); }, true},
    {"full_disk_no_file", std::nullopt, [] { host::SetDiskFreeBytes(0); }, false},
    {"full_disk_old_empty_file", "", [] { host::SetDiskFreeBytes(0); }, false},
    {"room_for_the_record_exactly", std::nullopt, [] { host::SetDiskFreeBytes(17); }, true},
    {"room_for_16_bytes", std::nullopt, [] { host::SetDiskFreeBytes(16); }, false},
    // The lies: a drive that claims room it has not, writes that vanish or
    // stay in DOS's buffers, read-only files that open for writing.
    {"full_disk_claims_room_no_file", std::nullopt,
     [] {
       host::SetDiskFreeBytes(0);
       host::ClaimDiskFreeBytes(1 << 20);
     },
     false},
    {"full_disk_claims_room_old_shorter_file", "short",
     [] {
       host::SetDiskFreeBytes(0);
       host::ClaimDiskFreeBytes(1 << 20);
     },
     false},
    {"drive_claims_no_room_no_file", std::nullopt, [] { host::ClaimDiskFreeBytes(0); }, false},
    {"write_lost_no_file", std::nullopt, [] { host::LoseWriteNth(1); }, false},
    {"write_lost_old_record", kOldRecord, [] { host::LoseWriteNth(1); }, false},
    {"write_lost_old_longer_file", kOld, [] { host::LoseWriteNth(1); }, false},
    {"cut_lost_old_longer_file", kOld, [] { host::LoseWriteNth(2); }, false},
    {"write_buffered_no_file", std::nullopt, [] { host::BufferWriteNth(1); }, false},
    {"write_buffered_old_record", kOldRecord, [] { host::BufferWriteNth(1); }, false},
    {"cut_buffered_old_longer_file", kOld, [] { host::BufferWriteNth(2); }, false},
    {"read_only", kOldRecord, [] { host::SetHostReadOnly("VMODE.CFG", true); }, false},
    {"read_only_writable", kOldRecord,
     [] {
       host::SetHostReadOnly("VMODE.CFG", true);
       host::LetReadOnlyFilesBeWritten(true);
     },
     false},
    {"a_directory", std::nullopt, [] { Mkdir("VMODE.CFG"); }, false},
    {"user_directory_vmode_tmp", kOldRecord,
     [] {
       std::filesystem::remove(host::HostPath("VMODE.$$$"));
       Mkdir("VMODE.$$$");
     },
     true},
    // Errors DOS reports.
    {"attributes_fail", kOldRecord, [] { host::FailNth(FileOp::Attributes, 1, host::kDosPathNotFound); }, false},
    {"create_refused", std::nullopt, [] { host::FailNth(FileOp::Create, 1, host::kDosTooManyOpenFiles); }, false},
    {"open_refused", kOldRecord, [] { host::FailNth(FileOp::Open, 1, host::kDosTooManyOpenFiles); }, false},
    {"write_fails_no_file", std::nullopt, [] { FailWrite(1); }, false},
    {"write_fails_old_record", kOldRecord, [] { FailWrite(1); }, false},
    {"write_short_old_record", kOldRecord, [] { host::ShortWriteNth(1, 5); }, false},
    {"write_short_no_file", std::nullopt, [] { host::ShortWriteNth(1, 16); }, false},
    {"cut_fails_old_longer_file", kOld, [] { FailWrite(2); }, false},
    {"close_fails_no_file", std::nullopt, [] { host::FailNth(FileOp::Close, 1, kDosAccessDenied); }, false},
    {"close_fails_old_record", kOldRecord, [] { host::FailNth(FileOp::Close, 1, kDosAccessDenied); }, false},
    {"read_back_refused_no_file", std::nullopt, [] { host::FailNth(FileOp::Open, 1, kDosAccessDenied); }, false},
    {"read_back_refused_old_record", kOldRecord, [] { host::FailNth(FileOp::Open, 2, kDosAccessDenied); }, false},
    {"read_back_short_old_record", kOldRecord, [] { host::ShortReadNth(2, 16); }, false},
    // The record did land over a shorter file: putting the old bytes back
    // must cut the file to its old length too.
    {"read_back_short_old_shorter_file", "short", [] { host::ShortReadNth(2, 16); }, false},
    {"old_bytes_unreadable", kOldRecord, [] { host::FailNth(FileOp::Read, 1, 30); }, false},
    // FreeDOS when the first FAT's sector under an old empty file's new
    // cluster fails, answered F: the record lands, and the cut back to
    // nothing is refused (error 5).  The file is made again, empty.
    {"put_back_cut_refused_old_empty_file", "",
     [] {
       CriticalErrorStart();
       host::AskedDiskErrorNth(FileOp::DiskReset, 1);
       FailWrite(2);
       FailWrite(3);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(All, ModeFileSituation, ::testing::ValuesIn(kSituations), rows::ByNameAsWritten());

TEST_F(ModeFile, ReplacesALongerFileAndSavesRepeatably) {
  host::WriteHostFile("VMODE.CFG", kOld);
  ASSERT_TRUE(SaveModeChoice(kChosen, false));
  ASSERT_TRUE(SaveModeChoice(kChosen, false));
  EXPECT_EQ(Directory(), (std::map<std::string, std::string>{{"VMODE.CFG", kNew}}));
}

// ---- Power lost after each file call of the save in turn, or after each
// sector write that DOS makes of them (writes held in DOS's buffers and
// written out in FreeDOS's order): VMODE.CFG then holds the old bytes or the
// new record, nothing else changed; the few in-between states the design
// allows are named.

struct PowerCase {
  const char* name;
  std::optional<std::string> old;
  std::vector<std::string> between;  // what else VMODE.CFG may hold
  bool sectors = false;              // counting sector writes, not file calls
  std::function<void()> arrange;     // a fault that makes the save put the old bytes back
};

class ModeFilePowerLoss : public ::testing::TestWithParam<PowerCase> {};

TEST_P(ModeFilePowerLoss, LeavesARecordAfterEveryCall) {
  const PowerCase& c = GetParam();
  std::set<std::string> seen;
  for (uint64_t n = 0;; ++n) {
    SCOPED_TRACE("power lost after " + std::string(c.sectors ? "sector write " : "call ") + std::to_string(n));
    host::Reset();
    if (c.old) host::WriteHostFile("VMODE.CFG", *c.old);
    host::WriteHostFile("VMODE.OLD", "the user's own file");
    if (c.sectors) {
      host::LosePowerAfterDiskWrites(n);
    } else {
      host::LosePowerAfterCalls(n);
    }
    if (c.arrange) c.arrange();
    bool finished = false;
    try {
      EXPECT_EQ(SaveModeChoice(kChosen, false), !c.arrange);
      finished = true;
    } catch (const host::PowerLost&) {
    }
    std::map<std::string, std::string> files = Directory();
    EXPECT_EQ(files.erase("VMODE.OLD"), 1u);
    const std::string now = files.count("VMODE.CFG") ? "file " + files["VMODE.CFG"] : "no file";
    files.erase("VMODE.CFG");
    EXPECT_TRUE(files.empty()) << "another file: " << files.begin()->first;
    std::vector<std::string> allowed = {"file " + kNew, c.old ? "file " + *c.old : "no file"};
    for (const std::string& b : c.between) allowed.push_back("file " + b);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end()) << now;
    seen.insert(now);
    if (finished) {
      EXPECT_EQ(now, c.arrange ? allowed[1] : "file " + kNew);
      break;
    }
    ASSERT_LT(n, 40u) << "the save never ends";
  }
  // Each allowed state was reached once the power went at the right moment.
  EXPECT_EQ(seen.size(), 2 + c.between.size());
}

const PowerCase kPowerCases[] = {
    {"old_record", kOldRecord, {}, false, {}},
    // The record is over the old file's first bytes before the rest is cut.
    {"old_longer_file", kOld, {kNew + kOld.substr(17)}, false, {}},
    // A created file exists, empty, until its record is written.
    {"no_file", std::nullopt, {""}, false, {}},
    // Sector by sector: a file that grows gets its data on the disk before
    // its new length, so it never reads on into what its sector held before
    // (zeros here, the old file's rest or another's bytes on a real disk).
    {"no_file_sector_writes", std::nullopt, {""}, true, {}},
    {"old_empty_file_sector_writes", "", {}, true, {}},
    {"old_shorter_file_sector_writes", "short", {kNew.substr(0, 5)}, true, {}},
    {"old_record_sector_writes", kOldRecord, {}, true, {}},
    {"old_longer_file_sector_writes", kOld, {kNew + kOld.substr(17)}, true, {}},
    // Putting a shorter file back after a failure: its old length reaches
    // the disk before its old bytes, so it never holds 17 bytes of both.
    {"old_shorter_file_put_back_sector_writes",
     "short",
     {kNew.substr(0, 5)},
     true,
     [] { host::FailNth(FileOp::Read, 2, 30); }},
};

INSTANTIATE_TEST_SUITE_P(All, ModeFilePowerLoss, ::testing::ValuesIn(kPowerCases), rows::ByNameAsWritten());

}  // namespace
