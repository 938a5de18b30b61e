// DOSBENCH: times the hot operations in DOSBox with the BIOS tick counter
// (18.2065 Hz).  Each operation repeats until at least `kTicks` ticks have
// passed; BENCH.OUT gets one line per operation, "name repetitions ticks",
// from which the harness, knowing DOSBox's fixed cycle rate, computes the
// emulated cycles of one repetition.
#include "bench/dosbench.h"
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

// A menu key that changes the selection: the frame after it, composed as
// the menu loop composes it (over the frame before), alternately with the
// selection one lower and back (P, H), where all 13 rows show.
uint16_t keySelection;
void FrameAfterKey() {
  keySelection ^= 1;
  DrawMenu(keySelection, true);
}

Segment intro;  // the intro screen as start-up leaves it

}  // namespace

void BenchMain() {
  out = FileCreate("bench.out");
  AllocScratch();
  AllocSheet();
  AllocWork();
  intro = HeapAlloc(kSlotBytes);
  PrepareMenu();
  CopyScreen(work.segment, intro);

  Time(Literal("fill"), [] { FillScreen(work.segment, 0); });
  Time(Literal("copy"), [] { CopyScreen(work.segment, kVgaMemory); });
  Time(Literal("wait"), WaitRetrace);
  // The blur's figure is taken less the copy that puts the intro screen back
  // in place first (timed on its own as "restore").
  Time(Literal("restore"), [] { CopyScreen(intro, work.segment); });
  Time(Literal("blur"), [] {
    CopyScreen(intro, work.segment);
    BlurScreen(work.segment);
  });
  Time(Literal("load"), [] { LoadPicture("vcfg.dat", sheet.segment); });
  Time(Literal("scan"), [] { ScanModes(); });
  // A full window of 13 rows: the selection in the middle of the table.
  keySelection = modeTable.count > 14 ? 6 : 0;
  Time(Literal("draw"), [] { DrawMenu(keySelection); });
  Time(Literal("key"), FrameAfterKey);
  // What the menu loop copies to the screen after such a frame.
  Time(Literal("show"), ShowMenu);
  Time(Literal("pass"), [] {
    FrameAfterKey();
    ShowMenu();
    WaitRetrace();
  });
  // From mode 13h to the first menu frame shown.
  Time(Literal("startup"), [] {
    PrepareMenu();
    DrawMenu(0);
    CopyScreen(work.segment, kVgaMemory);
  });

  SetTextMode();
  FileClose(out);
  ExitProgram(0);
}
