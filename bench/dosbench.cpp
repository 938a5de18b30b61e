// DOSBENCH: times the hot operations in DOSBox with the BIOS tick counter
// (18.2065 Hz).  Each operation repeats until at least `kTicks` ticks have
// passed; BENCH.OUT gets one line per operation, "name repetitions ticks",
// from which the harness, knowing DOSBox's fixed cycle rate, computes the
// emulated cycles of one repetition.
#include "bench/dosbench.h"
#include "gfx/font.h"
#include "gfx/palette.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "lib/text.h"
#include "platform.h"
#include "setup/setup.h"
#include "vbe/vbe.h"

namespace {

constexpr Segment kBiosData = 0x0040;
constexpr uint16_t kTickCounter = 0x006C;
constexpr uint32_t kTicks = 36;  // about two seconds per operation

FileHandle out;

uint32_t Ticks() { return FarPeek32(kBiosData, kTickCounter); }

void Report(TextView name, uint32_t reps, uint32_t ticks) {
  Text t;
  TextClear(t);
  TextAppend(t, name);
  TextAppendChar(t, ' ');
  TextAppendUnsigned(t, reps);
  TextAppendChar(t, ' ');
  TextAppendUnsigned(t, ticks);
  TextAppend(t, Literal("\r\n"));
  FileWrite(out, t.chars, t.length);
}

// Runs `op` from the start of a tick until kTicks ticks have passed.
template <typename Op>
void Time(TextView name, Op op) {
  const uint32_t edge = Ticks();
  while (Ticks() == edge) {
  }
  const uint32_t start = Ticks();
  uint32_t reps = 0, now;
  do {
    op();
    ++reps;
    now = Ticks();
  } while (now - start < kTicks);
  Report(name, reps, now - start);
}

void StartUp() {
  SetGraphicsMode();
  QueryAdapter();
  LoadPicture("vcfg.dat", sheet.segment);
  RedRamp(0);
  ReadDac(savedPalette);
  BlueRamp(128);
  const TextView intro = Literal("Initializing     Pleaze Chill");
  FillScreen(work.segment, 0);
  DrawText(intro, 63, 90, sheet.segment, work.segment, 127);
  BlurScreen(work.segment);
  DrawText(intro, 63, 90, sheet.segment, work.segment, 127);
  CopyScreen(work.segment, kVgaMemory);
  ScanModes();
  DrawMenu(0);
  CopyScreen(work.segment, kVgaMemory);
}

}  // namespace

void BenchMain() {
  out = FileCreate("bench.out");
  AllocScratch();
  AllocSheet();
  AllocWork();
  SetGraphicsMode();
  QueryAdapter();

  Time(Literal("fill"), [] { FillScreen(work.segment, 0); });
  Time(Literal("copy"), [] { CopyScreen(work.segment, kVgaMemory); });
  Time(Literal("blur"), [] { BlurScreen(work.segment); });
  Time(Literal("load"), [] { LoadPicture("vcfg.dat", sheet.segment); });
  Time(Literal("scan"), [] { ScanModes(); });
  // A full window of 13 rows: the selection in the middle of the table.
  selected = modeTable.count > 13 ? 6 : 0;
  Time(Literal("frame"), [] {
    DrawMenu(selected);
    CopyScreen(work.segment, kVgaMemory);
  });
  Time(Literal("startup"), StartUp);

  SetTextMode();
  FileClose(out);
  ExitProgram(0);
}
