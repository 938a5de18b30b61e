// The pcsim executable from its command line to its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_frame.h"
#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

namespace fs = std::filesystem;

struct Case {
  std::string args;  // after PCSIM_EXE; DIR stands for the working directory
  int status;
  std::vector<std::string> said;  // lines of the output
  size_t frames;
  bool saved;  // VMODE.CFG written (17 bytes)
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

std::string RunCommand(const std::string& command, int& status) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int w = p != nullptr ? pclose(p) : -1;
  status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return out;
}

TEST(PcsimCommand, RunsAndReports) {
  const Case kCases[] = {
      {"modesetup --keys 'right enter' --dir DIR --frames DIR/out",
       0,
       {"Settings saved.", "exit code 0", "frames: 26 PNGs in DIR/out"},
       26,
       true},
      {"modesetup --card vgaonly --keys 'down esc' --dir DIR --frames DIR/out",
       0,
       {"Setup aborted.", "exit code 0"},
       26,
       false},
      {"modesetup --keys right --dir DIR --frames DIR/out", 3, {"stopped: the program waits for a key"}, 4, false},
      {"vbedetect --card standard --dir DIR --frames DIR/out",
       0,
       {"VESA STRING    : VESA", "frames: none shown"},
       0,
       false},
      {"modesetup --keys 'dwn enter' --dir DIR", 2, {"pcsim: unknown key 'dwn'"}, 0, false},
      {"modesetup --card s3", 2, {"pcsim: unknown card 's3': no capture of that name and no such file"}, 0, false},
      {"mode13", 2, {"pcsim: unknown program mode13"}, 0, false},
      // The menu's list after the run: mode 13h, then the capture's 16 modes up to 117h.
      {"modesetup --card vesa_oldvbe --keys 'down esc' --modes --dir DIR --frames DIR/out",
       0,
       {"menu list: 17 entries\n  13h 320x200x8\n  100h 640x400x8\n", "  117h 1024x768x16\nframes: 26 PNGs"},
       26,
       false},
      {"vbedetect --modes --dir DIR --frames DIR/out",
       0,
       {"menu list: none (the run ended before the modes were probed)"},
       0,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
    int status = -1;
    const std::string out =
        RunCommand(std::string(PCSIM_EXE) + " " + Replace(c.args, "DIR", dir.path.string()), status);
    EXPECT_EQ(status, c.status) << out;
    for (const std::string& line : c.said)
      EXPECT_NE(out.find(Replace(line, "DIR", dir.path.string())), std::string::npos) << line << " in\n" << out;
    size_t frames = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path / "out", ec)) {
      PngFrame png;
      EXPECT_TRUE(ReadPngFrame(e.path().string(), png)) << e.path();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(fs::exists(dir.path / "VMODE.CFG"), c.saved);
    if (c.saved) {
      EXPECT_EQ(fs::file_size(dir.path / "VMODE.CFG", ec), 17u);
    }
  }
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

struct Refusal {
  const char* name;
  std::string args;  // DIR: a working directory with VCFG.DAT and a plain file FILE
  std::string said;  // the one line on standard error
};

class PcsimRefuses : public ::testing::TestWithParam<Refusal> {};

// A path the run cannot use is refused before the run, in one line that
// names it once, with exit status 2.
TEST_P(PcsimRefuses, BeforeTheRun) {
  const Refusal& c = GetParam();
  TempDir dir;
  fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
  std::ofstream(dir.path / "FILE") << "not a directory";
  int status = -1;
  const std::string out = RunCommand(
      Replace(std::string(PCSIM_EXE) + " modesetup --keys enter --dir DIR " + c.args, "DIR", dir.path.string()),
      status);
  const std::string said = Replace(c.said, "DIR", dir.path.string());
  EXPECT_EQ(status, 2) << out;
  EXPECT_EQ(out, said + "\n");
  const std::string named = said.substr(7, said.find(':', 7) - 7);  // after "pcsim: "
  EXPECT_EQ(Count(out, named), 1u) << out;
  EXPECT_FALSE(fs::exists(dir.path / "VMODE.CFG"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PcsimRefuses,
    ::testing::Values(
        Refusal{"CardDirectory", "--card DIR", "pcsim: DIR: a directory, not a capture file"},
        Refusal{"CardWithoutEnd", "--card /dev/zero",
                "pcsim: /dev/zero: longer than a capture file can be (265998 bytes at most)"},
        Refusal{"CardNotACapture", "--card DIR/VCFG.DAT",
                "pcsim: DIR/VCFG.DAT: capture file does not start with the magic \"VBECAP1\\0\""},
        Refusal{"CardMissing", "--card DIR/none.vbecap", "pcsim: DIR/none.vbecap: cannot open the capture file"},
        Refusal{"FramesEmpty", "--frames ''", "pcsim: --frames needs a directory (pcsim --help shows the usage)"},
        Refusal{"FramesAFile", "--frames DIR/FILE", "pcsim: DIR/FILE: a file, not a directory for the frames"},
        Refusal{"FramesUnderAFile", "--frames DIR/FILE/out",
                "pcsim: DIR/FILE/out: cannot hold the frames (DIR/FILE is a file)"},
        Refusal{"KeysDirectory", "--keys @DIR", "pcsim: DIR: a directory, not a key script"},
        Refusal{"KeysWithoutEnd", "--keys @/dev/zero",
                "pcsim: /dev/zero: longer than a key script can be (1048576 bytes at most)"},
        Refusal{"DirAFile", "--dir DIR/FILE", "pcsim: DIR/FILE: no such directory (--dir)"}),
    rows::ByName());

// A user's capture is given by its file name, as VBEDUMP.COM wrote it into
// the current directory; a file here with a card's name is that file, and
// the header says so.
TEST(PcsimCommand, TakesACaptureFileByItsName) {
  TempDir dir;
  const std::string captures = std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/captures/";
  fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
  fs::copy_file(captures + "qemu_cirrus.vbecap", dir.path / "VBECAP.BIN");
  fs::copy_file(captures + "qemu_cirrus.vbecap", dir.path / "svga_s3");
  struct Named {
    std::string card, said;
  };
  const Named kCases[] = {
      {"VBECAP.BIN", "pcsim: vbedetect on the capture VBECAP.BIN\n"},
      {"svga_s3", "pcsim: vbedetect on the capture svga_s3 (the file in this directory, not the card " + captures +
                      "svga_s3.vbecap)\n"},
  };
  for (const Named& c : kCases) {
    SCOPED_TRACE(c.card);
    int status = -1;
    const std::string out =
        RunCommand("cd " + dir.path.string() + " && " + PCSIM_EXE + " vbedetect --card " + c.card, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.said);
    EXPECT_NE(out.find("VIDEO MEMORY   : 4Mb"), std::string::npos) << out;  // qemu_cirrus's 4 MB, not svga_s3's 2
  }
}

// A --frames folder the user cannot write is refused before the run with
// the system's own cause.  Root writes anywhere, so as root a copy of pcsim
// runs as the user nobody for this (on the built-in card: nobody may not
// reach the build or the sources).
TEST(PcsimCommand, RefusesFramesItCannotWrite) {
  TempDir dir;
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
  fs::permissions(dir.path, open);
  fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
  fs::copy_file(PCSIM_EXE, dir.path / "pcsim");
  fs::permissions(dir.path / "pcsim", open);
  fs::create_directory(dir.path / "locked");
  fs::permissions(dir.path / "locked", open & ~fs::perms::owner_write);
  const std::string d = dir.path.string();
  const std::string pcsim = (::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "") + d +
                            "/pcsim modesetup --card standard --keys enter --dir " + d + " --frames ";
  const struct {
    std::string frames, said;
  } kCases[] = {
      {d + "/locked", "pcsim: " + d + "/locked: cannot write the frames there: Permission denied\n"},
      {d + "/locked/new/frames", "pcsim: " + d + "/locked/new/frames: cannot make the directory for the frames (" + d +
                                     "/locked: Permission denied)\n"},
  };
  for (const auto& c : kCases) {
    int status = -1;
    const std::string out = RunCommand(pcsim + c.frames, status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_EQ(out, c.said);
    EXPECT_FALSE(fs::exists(dir.path / "VMODE.CFG"));
  }
}

// A long key script is shown by its length and first bytes, not echoed.
TEST(PcsimCommand, ShowsALongKeyScriptByItsLength) {
  TempDir dir;
  fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
  std::string script;
  for (int i = 0; i < 400; ++i) script += "down up ";
  std::ofstream(dir.path / "keys.txt") << script << "esc\n";
  int status = -1;
  const std::string out = RunCommand(std::string(PCSIM_EXE) + " modesetup --keys @" + (dir.path / "keys.txt").string() +
                                         " --dir " + dir.path.string() + " --frames " + (dir.path / "out").string(),
                                     status);
  EXPECT_EQ(status, 0) << out.substr(0, 2000);
  const size_t at = out.find("keys: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.substr(at, out.find('\n', at) - at),
            "keys: from " + (dir.path / "keys.txt").string() +
                " (1601 bytes: 00 50 00 48 00 50 00 48 00 50 00 48 00 50 00 48 ...)");
}

// pcsim makes no scratch directory of its own, so a signal that ends it
// leaves none behind in TMPDIR.
TEST(PcsimCommand, LeavesNothingInTmpWhenKilled) {
  TempDir dir;
  fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
  fs::create_directory(dir.path / "tmp");
  const std::string d = dir.path.string();
  // Long enough to be running still when the first frame is there.
  int status = -1;
  const std::string out = RunCommand(
      "TMPDIR=" + d + "/tmp " + PCSIM_EXE + " modesetup --keys 'down*9999 down*9999 down*9999 down*9999 esc' --dir " +
          d + " --frames " + d + "/out >/dev/null 2>&1 & pid=$!; " + "for i in $(seq 1200); do [ -e " + d +
          "/out/frame-0001.png ] && break; sleep 0.05; done; " +
          "kill -TERM $pid; wait $pid; echo \"status $?\"; ls -A " + d + "/tmp",
      status);
  EXPECT_EQ(out, "status 143\n");  // ended by SIGTERM, and nothing left in TMPDIR
}

// Without VCFG.DAT the run goes on (the program reports the missing file)
// and standard error says where the shipped one is.
TEST(PcsimCommand, NamesTheShippedFontPicture) {
  TempDir dir;
  int status = -1;
  const std::string out = RunCommand("(" + std::string(PCSIM_EXE) + " modesetup --dir " + dir.path.string() +
                                         " --frames " + (dir.path / "out").string() + " 2>&1 >/dev/null)",
                                     status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("has no VCFG.DAT"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT"), std::string::npos) << out;
}

// docs/menu.png, the picture at the top of README.md, is what `make picture`
// makes from the sources as they are.
TEST(PcsimCommand, ReadmePictureIsCurrent) {
  TempDir dir;
  const std::string fresh = (dir.path / "menu.png").string();
  int status = -1;
  const std::string out =
      RunCommand(std::string(VMODE_SOURCE_DIR) + "/scripts/menu_picture.sh " + PCSIM_EXE + " " + fresh, status);
  ASSERT_EQ(status, 0) << out;
  PngFrame now, kept;
  ASSERT_TRUE(ReadPngFrame(fresh, now));
  ASSERT_TRUE(ReadPngFrame(std::string(VMODE_SOURCE_DIR) + "/docs/menu.png", kept)) << "docs/menu.png";
  EXPECT_TRUE(now.pixels == kept.pixels && now.palette == kept.palette) << "docs/menu.png is out of date: make picture";
}

}  // namespace
