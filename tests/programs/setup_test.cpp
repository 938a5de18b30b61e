// modesetup from its entry to its end on the simulated PC: the endings, the
// keys, the slots, the fade-out.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "setup/setup.h"
#include "tests/support/menu_items.h"
#include "tests/support/rows.h"
#include "tests/support/vmode_cfg.h"

namespace {

using rows::PrintTo;

const std::string kBanner = "ZIRN Engine Setup V2 - video mode configuration - release " VMODE_VERSION;

using menu_items::ReadAsset;

using vmode_cfg::Record;

// The menu's table on Card(modes): mode 13h, then modes 100h.. of distinct
// sizes; entry k of the table is mode 0FFh + k.
std::vector<ModeEntry> CardTable(int modes) {
  std::vector<ModeEntry> table = {{0x13, 320, 200, 8}};
  for (int i = 0; i < modes; ++i) table.push_back({0x100 + i, 640 + 2 * i, 480 + i, 8});
  return table;
}

// VBE 2.0, 64 blocks of 64 KiB ("VESA 2", "4Mb ram"), and the modes of CardTable.
host::AdapterProfile Card(int modes) {
  host::AdapterProfile p = host::VbeProfile(0x0200, 64, 0);
  const std::vector<ModeEntry> table = CardTable(modes);
  for (size_t k = 1; k < table.size(); ++k)
    host::AddMode(p, static_cast<uint16_t>(table[k].modeNumber), table[k].width, table[k].height,
                  table[k].bitsPerPixel);
  return p;
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    host::WriteHostFile("vcfg.dat", ReadAsset("VCFG.DAT"));
    host::SetAdapter(Card(5));
  }
  host::RunResult Run(std::string_view keys) {
    host::QueueKeys(keys);
    return host::RunProgram(SetupMain);
  }
};

bool SetsMode(uint8_t mode) {
  for (const host::IntEvent& e : host::IntLog())
    if (e.vector == 0x10 && e.in.ax == mode) return true;
  return false;
}

TEST_F(Setup, WithoutTheFontPictureOnlyTheMessage) {
  host::Reset();
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{kBanner, "VCFG.DAT  file not found"}));
  EXPECT_FALSE(SetsMode(0x13));
  EXPECT_EQ(host::HeapAllocCount(), 0u);
  EXPECT_FALSE(host::HostFileExists("vmode.cfg"));
}

TEST_F(Setup, EnterAsTheFirstKeySavesModeThirteen) {
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record({0x13, 320, 200, 8}, false));
  EXPECT_EQ(r.heapBlocksLeft, 0u);  // the slots are released
  EXPECT_EQ(host::VideoMode(), 0x03);
  // The message stands on black, in the foreground the console started with.
  EXPECT_EQ(host::ScreenCell(0, 0).attr, 0x07);
}

struct KeyCase {
  const char* name;
  std::string keys;
  int entry;  // table index saved
  bool emulated;
};

std::vector<KeyCase> KeyCases() {
  return {
      {"down twice", host::kKeyDown + host::kKeyDown + "\r", 2, false},
      {"down, right", host::kKeyDown + host::kKeyRight + "\r", 1, true},
      {"right then left", host::kKeyRight + host::kKeyLeft + "\r", 0, false},
      {"right twice stays emulated", host::kKeyRight + host::kKeyRight + "\r", 0, true},
      {"left in the real view", host::kKeyLeft + "\r", 0, false},
      {"letters P P H M", "PPHM\r", 1, true},
      {"letters then K", "MK\r", 0, false},
      {"lower-case letters do nothing", "ppmh\r", 0, false},
      {"up on the first entry", host::kKeyUp + "\r", 0, false},
      {"no wrap at the end", std::string(20, 'P') + "\r", 5, false},
      {"view switch keeps the selection", "PPPM\r", 3, true},
      {"Ctrl-C and other keys do nothing", "\x03\x01 q\r", 0, false},
  };
}

class SetupKeys : public Setup, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SetupKeys, MoveTheSelectionAndSwitchTheView) {
  const KeyCase& c = GetParam();
  const host::RunResult r = Run(c.keys);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record(CardTable(5)[c.entry], c.emulated));  // the card of SetUp
  // Every key is waiting from the start, and still each key character costs
  // one composition, one copy and one retrace wait, after the intro; the
  // fade-out adds its 22 waits and no copy.
  EXPECT_EQ(r.framesShown, 1 + c.keys.size());
  EXPECT_EQ(r.retracesSeen, c.keys.size() + 22);
}

INSTANTIATE_TEST_SUITE_P(Keys, SetupKeys, ::testing::ValuesIn(KeyCases()), rows::ByName());

struct ShownCase {
  const char* name;
  int modes;  // of Card
  std::string keys;
};

std::vector<ShownCase> ShownCases() {
  const std::string down = host::kKeyDown, up = host::kKeyUp, right = host::kKeyRight, left = host::kKeyLeft;
  return {
      {"down the list and back up", 20, down + down + "PPPPPPPP" + up + "HHH" + "\r"},
      {"down to the end of the list and past it", 20, std::string(24, 'P') + "\r"},
      {"the view switched between moves", 20, "PPP" + right + "PP" + left + "H" + right + "xM" + "\r"},
      {"a list shorter than the window", 5, "PPPPPPP" + right + "HHHHHHH" + left + "\r"},
  };
}

class SetupShown : public Setup, public ::testing::WithParamInterface<ShownCase> {};

// Each menu frame the run shows, however it was composed, is the whole
// frame of the selection and the view of its moment, drawn from nothing.
TEST_P(SetupShown, EveryMenuFrameIsTheWholeFrame) {
  const ShownCase& c = GetParam();
  host::SetAdapter(Card(c.modes));
  std::vector<std::vector<uint8_t>> shown;
  host::SetFrameHook([&](const uint8_t* pixels, const uint8_t*) { shown.emplace_back(pixels, pixels + kImageBytes); });
  const host::RunResult r = Run(c.keys);
  ASSERT_EQ(r.exitCode, 0);
  ASSERT_EQ(shown.size(), 1 + c.keys.size());  // the intro, then a menu frame per key byte but the last

  // The expected frames, from the font picture on a fresh machine.
  host::Reset();
  host::WriteHostFile("vcfg.dat", ReadAsset("VCFG.DAT"));
  AllocScratch();
  AllocSheet();
  LoadPicture("vcfg.dat", sheet.segment);
  const std::vector<ModeEntry> table = CardTable(c.modes);
  int sel = 0;
  bool emu = false;
  for (size_t frame = 1; frame < shown.size(); ++frame) {
    SCOPED_TRACE(::testing::Message() << "menu frame " << frame);
    EXPECT_EQ(shown[frame], menu_items::DrawItems(menu_items::MenuFrame(table, sel, emu, menu_items::Vesa(2, 4)),
                                                  sheet.segment, scratch.segment));
    // The key byte read after this frame.
    const char key = c.keys[frame - 1];
    if (key == 'M') emu = true;
    if (key == 'K') emu = false;
    if (key == 'P' && sel < c.modes) ++sel;
    if (key == 'H' && sel > 0) --sel;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SetupShown, ::testing::ValuesIn(ShownCases()), rows::ByName());

class SetupEsc : public Setup, public ::testing::WithParamInterface<bool> {};

TEST_P(SetupEsc, TouchesNoFile) {
  const bool hadFile = GetParam();
  if (hadFile) host::WriteHostFile("vmode.cfg", "keep me, byte for byte");
  const host::RunResult r = Run(host::kKeyDown + "\x1b");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Setup aborted."}));
  EXPECT_EQ(host::HostFileExists("vmode.cfg"), hadFile);
  if (hadFile) {
    EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "keep me, byte for byte");
  }
  EXPECT_EQ(r.heapBlocksLeft, 3u);  // left to DOS
}

INSTANTIATE_TEST_SUITE_P(ModeFile, SetupEsc, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "WithVmodeCfg" : "WithoutVmodeCfg"; });

TEST_F(Setup, ReadOnlyModeFileGivesNoMessage) {
  host::WriteHostFile("vmode.cfg", "read-only", /*readOnly=*/true);
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.transcript.empty());
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "read-only");
  EXPECT_EQ(r.heapBlocksLeft, 0u);
}

// FreeDOS writing the record's sectors out inside the disk reset, one of
// them failing and Fail answered at DOS's prompt: the reset reports nothing,
// and the program's handler makes the save fail and put the old bytes back.
TEST_F(Setup, ADiskErrorAnsweredFailGivesNoMessage) {
  host::WriteHostFile("vmode.cfg", "");
  host::AskedDiskErrorNth(host::FileOp::DiskReset, 1);
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.transcript.empty());
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "");
}

TEST_F(Setup, AKeyPressedDuringTheIntroActsAfterTheFirstMenuFrame) {
  host::QueueKeysAfterFrames(0, "P");
  std::vector<uint64_t> keysReadAtFrame;
  host::SetFrameHook([&](const uint8_t*, const uint8_t*) { keysReadAtFrame.push_back(host::KeysRead()); });
  const host::RunResult r = Run("\r");
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record({0x100, 640, 480, 8}, false));
  // The intro and the first menu frame are shown before P is read; the frame
  // after P follows.
  EXPECT_EQ(keysReadAtFrame, (std::vector<uint64_t>{0, 0, 1}));
  EXPECT_EQ(r.framesShown, 3u);
}

// The intro is on the screen before the first mode is probed, and the scan
// is over before the first menu frame.
TEST_F(Setup, TheIntroIsShownBeforeTheModeScan) {
  auto probes = [] {
    return std::count_if(host::IntLog().begin(), host::IntLog().end(),
                         [](const host::IntEvent& e) { return e.vector == 0x10 && e.in.ax == 0x4F01; });
  };
  std::vector<long> probesAtFrame;
  host::SetFrameHook([&](const uint8_t*, const uint8_t*) { probesAtFrame.push_back(probes()); });
  Run("\r");
  ASSERT_GT(probes(), 0);
  EXPECT_EQ(probesAtFrame, (std::vector<long>{0, probes()}));
}

// The expected port accesses of the palette at start-up in mode 13h, and
// the snapshot they leave: the palette operations run on a fresh machine
// (Reset) in the order the program must use them, the red ramp, the
// snapshot, the blue ramp.
struct StartPalette {
  std::vector<host::PortEvent> accesses;
  Palette snapshot;
};

StartPalette ExpectedStartPalette() {
  host::Reset();
  SetGraphicsMode();
  host::ClearPortLog();
  StartPalette s;
  RedRamp(0);
  ReadDac(s.snapshot);
  BlueRamp(128);
  s.accesses = host::PortLog();
  return s;
}

// The port accesses of a run, cut where the status register is read: the
// DAC accesses between two retrace waits, and whether a retrace start was
// seen in the status reads that follow them.
struct DacRun {
  std::vector<host::PortEvent> accesses;
  bool retraceAfter = false;
};

std::vector<DacRun> DacRuns(const std::vector<host::PortEvent>& log) {
  std::vector<DacRun> runs;
  int lastBit = -1;
  for (const host::PortEvent& e : log) {
    if (e.port == kPortInputStatus) {
      if (runs.empty()) continue;
      const int bit = (e.value & kStatusRetrace) ? 1 : 0;
      if (bit == 1 && lastBit == 0) runs.back().retraceAfter = true;
      lastBit = bit;
    } else {
      if (runs.empty() || lastBit != -1) runs.push_back({});  // the first, or after status reads
      lastBit = -1;
      runs.back().accesses.push_back(e);
    }
  }
  return runs;
}

std::string Access(const host::PortEvent& e) {
  char s[32];
  snprintf(s, sizeof s, "%s %03Xh %02Xh", e.out ? "out" : "in", e.port, e.value);
  return s;
}

// Empty when equal; otherwise the first access that differs.
std::string Difference(const std::vector<host::PortEvent>& got, const std::vector<host::PortEvent>& want) {
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (!(got[i] == want[i]))
      return "access " + std::to_string(i) + " is " + Access(got[i]) + ", expected " + Access(want[i]);
  if (got.size() != want.size())
    return std::to_string(got.size()) + " accesses, expected " + std::to_string(want.size());
  return "";
}

class SetupFade : public Setup, public ::testing::WithParamInterface<const char*> {};

// The palette at start-up, then nothing on the DAC until the fade-out: 22
// uploads of the snapshot over entries 0 to 255, brightness 64, 61, ... 1,
// each followed by a retrace wait.
TEST_P(SetupFade, RunsInFullOverTheWholeSnapshot) {
  host::QueueKeys(GetParam());
  host::LogStatusReads(true);
  const host::RunResult r = host::RunProgram(SetupMain);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.framesShown, 2u);  // the intro and one menu frame: the fade copies nothing
  EXPECT_EQ(std::count(host::Screen(), host::Screen() + 64000, 0), 64000);  // filled with 0 first
  const std::vector<DacRun> runs = DacRuns(host::PortLog());
  const StartPalette start = ExpectedStartPalette();
  ASSERT_EQ(runs.size(), 1u + 22u);
  EXPECT_EQ(Difference(runs[0].accesses, start.accesses), "") << "start-up";
  int step = 0;
  for (int16_t brightness = 64; brightness >= 1; brightness -= 3, ++step) {
    SCOPED_TRACE(::testing::Message() << "brightness " << brightness);
    std::vector<host::PortEvent> upload;
    for (int i = 0; i < 256; ++i) {
      upload.push_back({kPortDacWriteIndex, true, static_cast<uint8_t>(i)});
      for (int k = 0; k < 3; ++k) {
        const int v = std::min(start.snapshot.rgb[3 * i + k] + brightness, 63);
        upload.push_back({kPortDacData, true, static_cast<uint8_t>(v)});
      }
    }
    EXPECT_EQ(Difference(runs[1 + step].accesses, upload), "");
    EXPECT_TRUE(runs[1 + step].retraceAfter);
  }
  EXPECT_EQ(step, 22);
}

INSTANTIATE_TEST_SUITE_P(AfterKey, SetupFade, ::testing::Values("\r", "\x1b"),
                         [](const auto& row) { return row.param[0] == '\r' ? "Enter" : "Esc"; });

// vmode.cfg is touched only once the display is back in text mode, that is
// after the fade-out: when text mode is set, every DAC access of the run
// has happened and no file but vcfg.dat has been opened.
TEST_F(Setup, TheModeFileIsWrittenOnlyInTextModeAfterTheFade) {
  std::vector<host::FileEvent> filesAtTextMode;
  size_t portsAtTextMode = 0;
  host::SetIntHook([&](const host::IntEvent& e) {
    if (e.vector == 0x10 && e.in.ax == 0x0003) {
      filesAtTextMode = host::FileLog();
      portsAtTextMode = host::PortLog().size();
    }
  });
  const host::RunResult r = Run(host::kKeyDown + "\r");
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record({0x100, 640, 480, 8}, false));
  EXPECT_EQ(portsAtTextMode, host::PortLog().size());
  ASSERT_FALSE(filesAtTextMode.empty());
  for (const host::FileEvent& e : filesAtTextMode) {
    EXPECT_TRUE(e.op == host::FileOp::Open || e.op == host::FileOp::Read || e.op == host::FileOp::Seek ||
                e.op == host::FileOp::Size || e.op == host::FileOp::Eof || e.op == host::FileOp::Close)
        << "file operation " << static_cast<int>(e.op) << " before text mode";
    if (e.op == host::FileOp::Open) {
      EXPECT_EQ(e.name, "vcfg.dat");
    }
  }
}

// A program before may have left the display in mode 13h: the banner and
// the message come in text mode all the same.
TEST_F(Setup, TextModeIsSetAtStartUp) {
  host::Reset();  // no vcfg.dat
  SetGraphicsMode();
  host::ClearIntLog();
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.transcript, (std::vector<std::string>{kBanner, "VCFG.DAT  file not found"}));
  EXPECT_EQ(host::VideoMode(), 0x03);
  ASSERT_FALSE(host::IntLog().empty());
  EXPECT_EQ(host::IntLog().front().in.ax, 0x0003);
}

TEST_F(Setup, HeapExhaustedBeforeGraphicsMode) {
  host::SetHeapParagraphs(2 * 4097 + 100);  // two slots fit, the third does not
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{kBanner, "Runtime error 203 at 0000:0000."}));
  EXPECT_FALSE(SetsMode(0x13));
}

struct LoadFailure {
  const char* name;
  std::string vcfg;         // the font picture's bytes
  uint32_t heapParagraphs;  // 0: the whole heap
  uint16_t runError;
};

std::vector<LoadFailure> LoadFailures() {
  return {
      {"a picture too short for its header and palette", std::string(300, 'x'), 0, kRunErrorReadPastEnd},
      {"no memory for the loader's chunk buffer", ReadAsset("VCFG.DAT"), 3 * 4097 + 100, kRunErrorHeapOverflow},
  };
}

class SetupLoadFails : public Setup, public ::testing::WithParamInterface<LoadFailure> {};

// The picture loads before the display leaves text mode: its run-time
// error report stands under the banner, in text mode.
TEST_P(SetupLoadFails, TheReportComesInTextMode) {
  const LoadFailure& c = GetParam();
  host::WriteHostFile("vcfg.dat", c.vcfg);
  if (c.heapParagraphs) host::SetHeapParagraphs(c.heapParagraphs);
  const host::RunResult r = Run("\r");
  EXPECT_EQ(r.exitCode, c.runError);
  EXPECT_EQ(r.transcript,
            (std::vector<std::string>{kBanner, "Runtime error " + std::to_string(c.runError) + " at 0000:0000."}));
  EXPECT_FALSE(SetsMode(0x13));
  EXPECT_EQ(host::VideoMode(), 0x03);
  EXPECT_FALSE(host::HostFileExists("vmode.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Picture, SetupLoadFails, ::testing::ValuesIn(LoadFailures()), rows::ByName());

// ---- Without a VGA, or its retrace -----------------------------------------

// No VGA BIOS answers (QEMU's -vga none, an EGA, CGA or Hercules card): one
// line under the banner, and nothing else is done; no key is needed.
TEST_F(Setup, WithoutAVgaOneLineAndNothingElse) {
  host::RemoveVga();
  host::WriteHostFile("vmode.cfg", "keep me");
  host::ClearFileLog();
  const host::RunResult r = host::RunProgram(SetupMain);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.fault, "");
  EXPECT_EQ(r.transcript, (std::vector<std::string>{kBanner, "No VGA card found."}));
  EXPECT_FALSE(SetsMode(0x13));
  EXPECT_EQ(host::HeapAllocCount(), 0u);
  EXPECT_TRUE(host::FileLog().empty());  // not a file opened
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "keep me");
}

class SetupFrozenStatus : public Setup, public ::testing::WithParamInterface<uint8_t> {};

// A VGA BIOS, but a status register that never changes: each retrace wait
// gives up after more than one BIOS tick and at most two, and the run goes
// on to its end as usual.
TEST_P(SetupFrozenStatus, EveryRetraceWaitGivesUp) {
  host::FreezeInputStatus(GetParam());
  const std::string keys = host::kKeyDown + "\r";
  const uint64_t start = host::ClockNs();
  const host::RunResult r = Run(keys);
  const uint64_t waits = keys.size() + 22;  // one a menu pass, and the fade-out's
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.fault, "");
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record(CardTable(5)[1], false));
  EXPECT_EQ(r.retracesSeen, 0u);
  const uint64_t ns = host::ClockNs() - start;
  EXPECT_GT(ns, waits * host::kTickNs);
  EXPECT_LT(ns, waits * 2 * host::kTickNs + 100'000'000);  // and the rest of the run, well under 0.1 s
}

INSTANTIATE_TEST_SUITE_P(Status, SetupFrozenStatus, ::testing::Values(0x00, 0xFF),
                         [](const auto& row) { return row.param ? "RetraceNeverEnds" : "RetraceNeverComes"; });

// ---- Input that ends ---------------------------------------------------------

struct InputCase {
  const char* name;
  std::string bytes;  // of the file on standard input
};

std::vector<InputCase> InputCases() {
  return {
      {"an empty file", ""},
      {"a file of NULs", std::string(64, '\0')},
      {"keys, then the end", host::kKeyDown + host::kKeyRight},
  };
}

class SetupInputEnds : public Setup, public ::testing::WithParamInterface<InputCase> {};

// Standard input from a file that ends before Enter or Esc: its end acts
// as Esc.
TEST_P(SetupInputEnds, ActsAsEsc) {
  host::SetInputRedirected(true);
  host::WriteHostFile("vmode.cfg", "keep me");
  const host::RunResult r = Run(GetParam().bytes);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.fault, "");
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Setup aborted."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Redirected, SetupInputEnds, ::testing::ValuesIn(InputCases()), rows::ByName());

// ---- Break keys ----------------------------------------------------------------

struct BreakCase {
  const char* name;
  void (*type)();  // queues the keys
  int entry;       // table index saved
};

const std::string kDown = host::kKeyDown;

std::vector<BreakCase> BreakCases() {
  return {
      // Waiting from the start: there when the picture is read.
      {"Ctrl-C in the intro", [] { host::QueueKeys("\x03" + kDown + "\r"); }, 1},
      {"Ctrl-Break in the intro",
       [] {
         host::QueueCtrlBreakAfterFrames(0);
         host::QueueKeys(kDown + "\r");
       },
       1},
      {"Ctrl-C and Ctrl-Break in the menu",
       [] {
         host::QueueKeys(kDown);
         host::QueueKeysAfterFrames(3, "\x03");
         host::QueueCtrlBreakAfterFrames(3);
         host::QueueKeysAfterFrames(6, kDown + "\r");
       },
       2},
      // Typed after Enter, while the fade-out runs: never read.
      {"Ctrl-C and Ctrl-Break in the fade",
       [] {
         host::QueueKeys(kDown + "\r");
         host::QueueKeysAfterFrames(8, "\x03");
         host::QueueCtrlBreakAfterFrames(8);
       },
       1},
  };
}

class SetupBreak : public Setup, public ::testing::WithParamInterface<BreakCase> {};

// With DOS's break checking on (FreeDOS's BREAK ON), Ctrl-C and Ctrl-Break
// typed at any moment do not end the program; Enter saves as usual, no
// "^C" is shown, and afterwards DOS checks again, with no break key left
// waiting for the next program.
TEST_P(SetupBreak, TheRunEndsOnlyByEnter) {
  ASSERT_TRUE(host::BreakChecking());
  GetParam().type();
  const host::RunResult r = host::RunProgram(SetupMain);
  EXPECT_FALSE(r.endedByBreak);
  EXPECT_EQ(r.fault, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record(CardTable(5)[GetParam().entry], false));
  EXPECT_TRUE(host::BreakChecking());
  EXPECT_FALSE(host::CtrlBreakFlag());
  EXPECT_EQ(host::KeysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, SetupBreak, ::testing::ValuesIn(BreakCases()), rows::ByName());

TEST_F(Setup, WithoutVbeTheMenuHoldsModeThirteen) {
  host::SetAdapter(host::NoVbeProfile());
  const host::RunResult r = Run(host::kKeyDown + host::kKeyRight + "\r");
  EXPECT_EQ(host::ReadHostFile("vmode.cfg"), Record({0x13, 320, 200, 8}, true));
  EXPECT_EQ(r.transcript, (std::vector<std::string>{"Settings saved."}));
}

}  // namespace
