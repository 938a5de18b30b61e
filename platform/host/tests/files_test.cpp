// DOS file semantics over host files, and the faults tests inject.
#include <sys/stat.h>

#include <filesystem>

#include "machine_test.h"

using host::FileOp;

using FilesTest = MachineTest;

namespace {

std::string ReadAll(const char* name) {
  const FileHandle f = FileOpenRead(name);
  std::string s(FileSize(f) > 0 ? FileSize(f) : 0, '\0');
  s.resize(FileRead(f, s.data(), static_cast<uint16_t>(s.size())));
  FileClose(f);
  return s;
}

}  // namespace

TEST_F(FilesTest, ReadOnlyFilesRefuseChangesButMayBeReadAndRenamed) {
  struct Case {
    const char* what;
    void (*call)();
  };
  const Case refused[] = {
      {"create", [] { FileCreate("locked.cfg"); }},
      {"open for writing", [] { FileOpenWrite("LOCKED.CFG"); }},
      {"delete", [] { FileDelete("Locked.Cfg"); }},
  };
  host::WriteHostFile("locked.cfg", "keep me", /*readOnly=*/true);
  for (const Case& c : refused) {
    c.call();
    EXPECT_EQ(IoResult(), kDosAccessDenied) << c.what;
    EXPECT_EQ(host::ReadHostFile("locked.cfg"), "keep me") << c.what;
  }
  EXPECT_EQ(host::OpenFileCount(), 0u);
  EXPECT_EQ(ReadAll("locked.cfg"), "keep me");
  FileRename("locked.cfg", "moved.cfg");
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(host::ReadHostFile("MOVED.CFG"), "keep me");
}

TEST_F(FilesTest, RenameNeverReplacesAndNewNamesAreUpperCase) {
  host::WriteHostFile("old.txt", "old");
  host::WriteHostFile("new.txt", "new");
  FileRename("OLD.TXT", "new.txt");
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_EQ(host::ReadHostFile("old.txt"), "old");
  EXPECT_EQ(host::ReadHostFile("new.txt"), "new");
  FileRename("old.txt", "vmode.cfg");
  EXPECT_EQ(IoResult(), 0);
  struct stat st;
  EXPECT_EQ(stat((host::FileDirectory() + "/VMODE.CFG").c_str(), &st), 0);
  const FileHandle f = FileCreate("fresh.dat");
  FileClose(f);
  EXPECT_EQ(stat((host::FileDirectory() + "/FRESH.DAT").c_str(), &st), 0);
  // An existing file keeps its host spelling when it is replaced.
  host::WriteHostFile("Mixed.Dat", "12345");
  FileClose(FileCreate("MIXED.DAT"));
  EXPECT_EQ(stat((host::FileDirectory() + "/Mixed.Dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(FilesTest, DosErrorCodes) {
  struct Case {
    const char* what;
    void (*call)();
    uint16_t code;
  };
  const Case cases[] = {
      {"open missing", [] { EXPECT_EQ(FileOpenRead("gone.txt"), host::kNoHandle); }, kDosFileNotFound},
      {"open empty name", [] { FileOpenRead(""); }, kDosFileNotFound},
      {"open in missing directory", [] { FileOpenRead("nodir\\here.txt"); }, host::kDosPathNotFound},
      {"create in missing directory", [] { FileCreate("nodir\\new.txt"); }, host::kDosPathNotFound},
      {"create a directory", [] { FileCreate("sub"); }, kDosAccessDenied},
      {"read bad handle", [] { EXPECT_EQ(FileRead(3, nullptr, 1), 0); }, host::kDosInvalidHandle},
      {"close a failed open", [] { FileClose(host::kNoHandle); }, host::kDosInvalidHandle},
      {"size bad handle", [] { EXPECT_EQ(FileSize(9), -1); }, host::kDosInvalidHandle},
      {"write a read handle", [] { FileWrite(FileOpenRead("here.txt"), "y", 1); }, kDosAccessDenied},
      {"attributes of a missing file", [] { EXPECT_EQ(FileAttributes("gone.txt"), 0); }, kDosFileNotFound},
      {"delete missing", [] { FileDelete("gone.txt"); }, kDosFileNotFound},
      {"rename missing", [] { FileRename("gone.txt", "b.txt"); }, kDosFileNotFound},
      {"rename into missing directory", [] { FileRename("here.txt", "nodir\\b.txt"); }, host::kDosPathNotFound},
  };
  for (const Case& c : cases) {
    host::Reset();
    host::WriteHostFile("here.txt", "x");
    mkdir((host::FileDirectory() + "/SUB").c_str(), 0755);
    c.call();
    EXPECT_EQ(IoResult(), c.code) << c.what;
    EXPECT_EQ(IoResult(), 0) << c.what;  // taken
  }
  // 20 handles per process, five of them the standard devices.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(FileOpenRead("sub\\..\\HERE.TXT"), 5 + i);
  EXPECT_EQ(FileOpenRead("here.txt"), host::kNoHandle);
  EXPECT_EQ(IoResult(), host::kDosTooManyOpenFiles);
}

TEST_F(FilesTest, PositionSizeEofAndTheTruncatingEmptyWrite) {
  host::WriteHostFile("data.bin", "0123456789");
  const FileHandle f = FileOpenWrite("data.bin");
  EXPECT_EQ(FileSize(f), 10);
  char first[3] = {};
  EXPECT_EQ(FileRead(f, first, 2), 2);  // the write open reads as well
  EXPECT_STREQ(first, "01");
  FileSeek(f, 4);
  EXPECT_EQ(FileWrite(f, "ab", 2), 2);
  EXPECT_FALSE(FileEof(f));
  EXPECT_EQ(FileWrite(f, "", 0), 0);  // sets the end of the file here
  EXPECT_EQ(FileSize(f), 6);
  EXPECT_TRUE(FileEof(f));
  FileClose(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(host::ReadHostFile("data.bin"), "0123ab");

  const FileHandle g = FileOpenRead("data.bin");
  FileSeek(g, 2);
  EXPECT_EQ(FileReadFar(g, 0x3000, 100), 4);
  EXPECT_EQ(host::PeekBytes(0x3000, 0, 4), (std::vector<uint8_t>{'2', '3', 'a', 'b'}));
  EXPECT_EQ(FileReadFar(g, 0x3000, 100), 0);  // at the end: no error
  FileClose(g);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(FilesTest, InjectedFaults) {
  host::WriteHostFile("in.dat", std::string(100, 'i'));
  char buffer[100];
  const FileHandle f = FileOpenRead("in.dat");
  host::FailNth(FileOp::Read, 2, 30);
  host::ShortReadNth(1, 7);
  EXPECT_EQ(FileRead(f, buffer, 50), 7);  // short, no error
  EXPECT_EQ(host::PendingIoError(), 0);
  EXPECT_EQ(FileRead(f, buffer, 50), 0);  // fails
  EXPECT_EQ(FileRead(f, buffer, 50), 50);
  host::FailNth(FileOp::Seek, 1, 25);
  FileSeek(f, 0);
  FileClose(FileOpenRead("missing"));  // a later error does not replace the first
  EXPECT_EQ(IoResult(), 30);
  EXPECT_EQ(IoResult(), 0);
  FileClose(f);

  const FileHandle out = FileCreate("out.dat");
  host::ShortWriteNth(2, 3);
  EXPECT_EQ(FileWrite(out, "abcdef", 6), 6);
  EXPECT_EQ(FileWrite(out, "ghijkl", 6), 3);  // the disk filled up for this one
  host::SetDiskFreeBytes(4);
  EXPECT_EQ(FileWrite(out, "mnopqr", 6), 4);
  EXPECT_EQ(FileWrite(out, "stuvwx", 6), 0);
  host::FailNth(FileOp::Close, 1, 5);
  FileClose(out);
  EXPECT_EQ(IoResult(), 5);
  EXPECT_EQ(host::OpenFileCount(), 0u);
  EXPECT_EQ(host::ReadHostFile("out.dat"), "abcdefghimnop");

  for (FileOp op : {FileOp::Open, FileOp::Create, FileOp::Delete, FileOp::Rename}) {
    host::FailNth(op, 1, 21);
    const std::string log = std::to_string(host::FileLog().size());
    if (op == FileOp::Open) {
      EXPECT_EQ(FileOpenRead("in.dat"), host::kNoHandle);
    }
    if (op == FileOp::Create) {
      EXPECT_EQ(FileCreate("in.dat"), host::kNoHandle);
    }
    if (op == FileOp::Delete) FileDelete("in.dat");
    if (op == FileOp::Rename) FileRename("in.dat", "x.dat");
    EXPECT_EQ(IoResult(), 21) << log;
    EXPECT_EQ(host::FileLog().back().error, 21);
  }
  EXPECT_EQ(host::ReadHostFile("in.dat"), std::string(100, 'i'));
}

// A disk error answered Fail at DOS's prompt, which the call does not
// report: IoResult has it once the program has its handler, in that run only
// (the second run, without it, follows one with it).
TEST_F(FilesTest, AskedDiskErrorReachesIoResultThroughTheHandler) {
  for (const bool started : {true, false}) {
    SCOPED_TRACE(started ? "with CriticalErrorStart" : "without");
    uint16_t pending = 1;
    host::RunProgram([&] {
      if (started) CriticalErrorStart();
      host::AskedDiskErrorNth(FileOp::DiskReset, 1);
      DiskReset();
      pending = IoResult();
    });
    EXPECT_EQ(pending, started ? host::kDosWriteFault : 0);
    EXPECT_EQ(host::FileLog().back().error, 0);  // the call itself says nothing
  }
}

TEST_F(FilesTest, IoCheckEndsTheProgramWithThePendingError) {
  const host::RunResult r = host::RunProgram([] {
    IoCheck();  // nothing pending: goes on
    FileOpenRead("absent.dat");
    IoCheck();
    ConWrite("not reached", 11);
  });
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.runError, 2);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Runtime error 2 at 0000:0000."}));
}

TEST_F(FilesTest, RunProgramClosesWhatTheProgramLeftOpen) {
  host::WriteHostFile("a.txt", "a");
  const host::RunResult r = host::RunProgram([] {
    FileOpenRead("a.txt");
    FileOpenRead("a.txt");
  });
  EXPECT_EQ(r.filesLeftOpen, 2u);
  EXPECT_EQ(host::OpenFileCount(), 0u);
}

TEST_F(FilesTest, AttributesAsDosReportsThem) {
  host::WriteHostFile("plain.txt", "p");
  host::WriteHostFile("locked.txt", "l", /*readOnly=*/true);
  mkdir((host::FileDirectory() + "/SUB").c_str(), 0755);
  EXPECT_EQ(FileAttributes("PLAIN.TXT"), 0x20);  // archive
  EXPECT_EQ(FileAttributes("locked.txt"), 0x20 | kAttrReadOnly);
  EXPECT_EQ(FileAttributes("sub"), kAttrDirectory);
  EXPECT_EQ(IoResult(), 0);
}

// The free space follows the files: growing uses it, overwriting in place
// does not, cutting a file short, replacing it by a create or deleting it
// gives it back.
TEST_F(FilesTest, FreeSpaceFollowsTheFiles) {
  for (bool memoryDisk : {false, true}) {
    SCOPED_TRACE(memoryDisk ? "memory disk" : "host directory");
    host::Reset();
    host::UseMemoryDisk(memoryDisk);
    host::WriteHostFile("old.cfg", std::string(40, 'o'));
    host::SetDiskFreeBytes(3);
    EXPECT_EQ(DiskFreeBytes(), 3u);
    FileHandle f = FileOpenWrite("old.cfg");
    EXPECT_EQ(FileWrite(f, "0123456789", 10), 10);  // in place
    FileSeek(f, 38);
    EXPECT_EQ(FileWrite(f, "abcdef", 6), 5);  // 2 in place, 3 more fit
    EXPECT_EQ(host::DiskFreeLeft(), 0u);
    FileSeek(f, 20);
    FileWrite(f, "", 0);  // 23 bytes back
    FileClose(f);
    EXPECT_EQ(DiskFreeBytes(), 23u);
    f = FileCreate("old.cfg");  // 20 more back: 43
    EXPECT_EQ(FileWrite(f, std::string(17, 'n').data(), 17), 17);
    FileClose(f);
    EXPECT_EQ(host::DiskFreeLeft(), 26u);
    FileDelete("old.cfg");
    EXPECT_EQ(host::DiskFreeLeft(), 43u);
    EXPECT_EQ(IoResult(), 0);
  }
}

// What DOSBox does wrong, on demand: writes reported and not stored,
// read-only files written, a free-space answer that is not the disk's.
TEST_F(FilesTest, LiesOnDemand) {
  host::WriteHostFile("a.cfg", "aaaa");
  FileHandle f = FileOpenWrite("a.cfg");
  host::LoseWriteNth(1);
  EXPECT_EQ(FileWrite(f, "bb", 2), 2);
  EXPECT_EQ(FileWrite(f, "cc", 2), 2);
  FileClose(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(host::ReadHostFile("a.cfg"), "aacc");

  host::WriteHostFile("ro.cfg", "keep", /*readOnly=*/true);
  host::LetReadOnlyFilesBeWritten(true);
  f = FileOpenWrite("ro.cfg");
  EXPECT_EQ(FileWrite(f, "X", 1), 1);
  FileClose(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(host::ReadHostFile("ro.cfg"), "Xeep");
  EXPECT_EQ(FileAttributes("ro.cfg") & kAttrReadOnly, kAttrReadOnly);  // still reported
  FileClose(FileCreate("ro.cfg"));
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(FileAttributes("ro.cfg") & kAttrReadOnly, kAttrReadOnly);  // replaced, and still read-only

  host::SetDiskFreeBytes(0);
  host::ClaimDiskFreeBytes(1 << 20);
  EXPECT_EQ(DiskFreeBytes(), 1u << 20);
  f = FileCreate("full.cfg");
  EXPECT_EQ(FileWrite(f, "data", 4), 0);
  FileClose(f);
}

// FreeDOS on a write-protected disk with the error ignored: a write only
// DOS's buffers hold, seen by every read until a disk reset drops them.
TEST_F(FilesTest, WriteKeptInBuffersUntilDiskReset) {
  host::WriteHostFile("a.cfg", "aaaa");
  host::SetDiskFreeBytes(10);
  host::BufferWriteNth(1);
  FileHandle f = FileOpenWrite("a.cfg");
  EXPECT_EQ(FileWrite(f, "bbbbbb", 6), 6);
  FileClose(f);
  char back[8] = {};
  f = FileOpenRead("a.cfg");
  EXPECT_EQ(FileRead(f, back, 8), 6);
  FileClose(f);
  EXPECT_EQ(std::string(back, 6), "bbbbbb");
  EXPECT_EQ(host::DiskFreeLeft(), 8u);
  DiskReset();
  EXPECT_EQ(host::ReadHostFile("a.cfg"), "aaaa");
  EXPECT_EQ(host::DiskFreeLeft(), 10u);
  EXPECT_EQ(IoResult(), 0);
  f = FileOpenWrite("a.cfg");  // later writes reach the disk
  EXPECT_EQ(FileWrite(f, "c", 1), 1);
  FileClose(f);
  DiskReset();
  EXPECT_EQ(host::ReadHostFile("a.cfg"), "caaa");
}

TEST_F(FilesTest, PowerLossStopsTheMachineAfterTheNthCall) {
  host::LosePowerAfterCalls(2);
  const FileHandle f = FileCreate("p.txt");
  EXPECT_EQ(FileWrite(f, "kept", 4), 4);
  EXPECT_THROW(FileClose(f), host::PowerLost);
  EXPECT_THROW(FileOpenRead("p.txt"), host::PowerLost);  // it stays off
  EXPECT_EQ(host::ReadHostFile("p.txt"), "kept");
  EXPECT_EQ(host::FileCallCount(), 2u);
  const host::RunResult r = host::RunProgram([] { DiskFreeBytes(); });
  EXPECT_EQ(r.fault, "the power went");
}

// Sector writes: the disk as each step of FreeDOS's write-out leaves it.
// A close writes the length before the data (the file reads on into its
// sector's zeros), a disk reset the data alone; a create and a delete are
// one write each; the power goes before the write after the nth.
TEST_F(FilesTest, SectorWritesInFreeDosOrder) {
  const auto cut = [](uint64_t writes, bool resetFirst) {
    host::Reset();
    host::WriteHostFile("a.cfg", "old");
    host::LosePowerAfterDiskWrites(writes);
    try {
      FileClose(FileCreate("b.cfg"));
      FileHandle f = FileOpenWrite("a.cfg");
      FileWrite(f, "newer", 5);
      if (resetFirst) DiskReset();
      FileClose(f);
      FileDelete("b.cfg");
    } catch (const host::PowerLost&) {
    }
    return host::ReadHostFile("a.cfg") + (host::HostFileExists("b.cfg") ? " +b" : "");
  };
  const std::string closeOnly[] = {"old", "old +b", std::string("old\0\0", 5) + " +b", "newer +b", "newer"};
  const std::string resetFirst[] = {"old", "old +b", "new +b", "newer +b", "newer"};
  for (uint64_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(cut(n, false), closeOnly[n]);
    EXPECT_EQ(cut(n, true), resetFirst[n]);
  }
  // A file cut short: its new length goes first, over its old bytes.
  host::Reset();
  host::WriteHostFile("a.cfg", "abcdef");
  host::LosePowerAfterDiskWrites(1);
  const FileHandle f = FileOpenWrite("a.cfg");
  FileWrite(f, "xy", 2);
  FileWrite(f, "", 0);
  EXPECT_THROW(FileClose(f), host::PowerLost);
  EXPECT_EQ(host::ReadHostFile("a.cfg"), "ab");
  EXPECT_EQ(IoResult(), 0);
}

// The memory disk behaves as the working directory does, without touching it.
TEST_F(FilesTest, MemoryDiskKeepsTheSemantics) {
  host::UseMemoryDisk(true);
  host::WriteHostFile("locked.cfg", "keep me", /*readOnly=*/true);
  FileCreate("LOCKED.CFG");
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  FileOpenWrite("locked.cfg");
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_EQ(ReadAll("Locked.Cfg"), "keep me");

  host::WriteHostFile("new.txt", "new");
  FileRename("locked.cfg", "NEW.TXT");
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  FileRename("locked.cfg", "moved.cfg");
  EXPECT_EQ(IoResult(), 0);
  EXPECT_FALSE(host::HostFileExists("locked.cfg"));
  EXPECT_EQ(host::ReadHostFile("MOVED.CFG"), "keep me");

  const FileHandle f = FileCreate("data.bin");
  EXPECT_EQ(FileWrite(f, "abcdef", 6), 6);
  FileSeek(f, 2);
  EXPECT_FALSE(FileEof(f));
  EXPECT_EQ(FileWrite(f, "", 0), 0);  // truncates at the position
  EXPECT_EQ(FileSize(f), 2);
  EXPECT_TRUE(FileEof(f));
  FileClose(f);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(host::ReadHostFile("DATA.BIN"), "ab");
  FileDelete("data.bin");
  EXPECT_EQ(IoResult(), 0);
  FileOpenRead("data.bin");
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  FileOpenRead("sub\\x.txt");
  EXPECT_EQ(IoResult(), host::kDosPathNotFound);

  // A file deleted while open lives on for its handle, as an unlinked host
  // file does.
  const FileHandle g = FileCreate("open.bin");
  EXPECT_EQ(FileWrite(g, "xyz", 3), 3);
  FileDelete("open.bin");
  EXPECT_FALSE(host::HostFileExists("open.bin"));
  FileSeek(g, 0);
  char back[3] = {};
  EXPECT_EQ(FileRead(g, back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "xyz");
  FileClose(g);
  EXPECT_EQ(IoResult(), 0);

  EXPECT_TRUE(std::filesystem::is_empty(host::FileDirectory()));
}
