#include "setup/setup.h"

#include "gfx/font.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "lib/text.h"
#include "platform.h"
#include "vbe/adapter.h"

bool emulated;

namespace {

// The rest of the setup state, used here alone.
uint16_t selected;     // the highlighted mode table entry
uint8_t lastKey;       // the character read last
Palette savedPalette;  // the DAC after start-up: the source of the fade-out

const char kPictureFile[] = "vcfg.dat";

// The values of lastKey the menu acts on: an arrow's scan code (the byte
// after its 0), which is also an upper-case letter, Enter and Esc.
constexpr uint8_t kScanRight = 77;  // also upper-case M
constexpr uint8_t kScanLeft = 75;   // also upper-case K
constexpr uint8_t kScanUp = 72;     // also upper-case H
constexpr uint8_t kScanDown = 80;   // also upper-case P
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = kKeyEsc;  // also what redirected input reads as once it has ended

constexpr int16_t kFadeFirst = 64;  // turns every entry white
constexpr int16_t kFadeStep = 3;    // 64, 61, ... 4, 1: 22 frames

void Say(TextView s) {
  ConWrite(s.chars, s.length);
  ConLine();
}

void RunMenu() {
  selected = 0;
  emulated = false;
  bool shown = false;  // work and the screen hold the frame composed last
  do {
    DrawMenu(selected, shown);
    do {
      ShowMenu();
      WaitRetrace();
    } while (!KeyWaiting());
    shown = true;
    lastKey = KeyRead();
    if (!emulated && lastKey == kScanRight)
      emulated = true;
    else if (emulated && lastKey == kScanLeft)
      emulated = false;
    if (selected > 0 && lastKey == kScanUp) --selected;
    if (selected + 1 < modeTable.count && lastKey == kScanDown) ++selected;
  } while (lastKey != kEnter && lastKey != kEsc);
}

void FadeOut() {
  FillScreen(kVgaMemory, 0);
  for (int16_t brightness = kFadeFirst; brightness >= 1; brightness -= kFadeStep) {
    UploadBrightened(savedPalette, brightness, 0, 255);
    WaitRetrace();
  }
}

}  // namespace

void ShowIntro() {
  const TextView intro = Literal("Initializing     Pleaze Chill");
  FillScreen(work.segment, 0);
  DrawText(intro, 63, 90, sheet.segment, work.segment, kWhite);
  BlurScreen(work.segment);  // a soft glow under the sharp text drawn next
  DrawText(intro, 63, 90, sheet.segment, work.segment, kWhite);
  CopyScreen(work.segment, kVgaMemory);
}

// The picture is loaded before the display leaves text mode: a file error
// in it ends the program with the run-time error report, which then stands
// in text mode under the banner.
void PrepareMenu() {
  LoadPicture(kPictureFile, sheet.segment);
  SetGraphicsMode();
  QueryAdapter();
  RedRamp(0);
  ReadDac(savedPalette);
  BlueRamp(128);
  ShowIntro();
  ScanModes();
}

void SetupMain() {
  KeyboardStart();
  CriticalErrorStart();  // a disk error answered Fail or Ignore fails the save
  SetTextMode();
  ConClear();
  Say(Literal("ZIRN Engine Setup V2 - video mode configuration - release " VMODE_VERSION));
  if (!VgaPresent()) {
    Say(Literal("No VGA card found."));
    ExitProgram(0);
  }
  if (!FileExists(kPictureFile)) {
    Say(Literal("VCFG.DAT  file not found"));
    ExitProgram(0);
  }
  AllocScratch();
  AllocSheet();
  AllocWork();
  PrepareMenu();
  RunMenu();
  FadeOut();
  SetTextMode();

  if (lastKey == kEsc) {
    Say(Literal("Setup aborted."));
    ExitProgram(0);
  }
  const bool saved = SaveModeChoice(modeTable.entries[selected], emulated);
  FreeScratch();
  FreeSheet();
  FreeWork();
  if (saved) Say(Literal("Settings saved."));
  ExitProgram(0);
}
