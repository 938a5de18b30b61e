// The pcsim executable from its command line to its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_frame.h"

namespace {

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
      {"modesetup --keys 'right enter' --dir DIR --frames DIR/out", 0,
       {"Settings saved.", "exit code 0", "frames: 26 PNGs in DIR/out"}, 26, true},
      {"modesetup --card vgaonly --keys 'down esc' --dir DIR --frames DIR/out", 0,
       {"Setup aborted.", "exit code 0"}, 26, false},
      {"modesetup --keys right --dir DIR --frames DIR/out", 3, {"stopped: the program waits for a key"}, 4, false},
      {"vbedetect --card standard --dir DIR --frames DIR/out", 0, {"VESA STRING    : VESA", "frames: none shown"}, 0,
       false},
      {"modesetup --keys 'dwn enter' --dir DIR", 2, {"pcsim: unknown key 'dwn'"}, 0, false},
      {"modesetup --card s3", 2, {"pcsim: unknown card 's3'"}, 0, false},
      {"mode13", 2, {"pcsim: unknown program mode13"}, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    fs::copy_file(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", dir.path / "VCFG.DAT");
    int status = -1;
    const std::string out = RunCommand(std::string(PCSIM_EXE) + " " + Replace(c.args, "DIR", dir.path.string()), status);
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

}  // namespace
