#include "setup/setup.h"

#include "gfx/font.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "lib/text.h"
#include "platform.h"
#include "vbe/adapter.h"

uint16_t selected;
bool emulated;
uint8_t lastKey;
Palette savedPalette;

namespace {

const char kPictureFile[] = "vcfg.dat";

constexpr uint8_t kKeyRight = 77;  // also upper-case M
constexpr uint8_t kKeyLeft = 75;   // also upper-case K
constexpr uint8_t kKeyUp = 72;     // also upper-case H
constexpr uint8_t kKeyDown = 80;   // also upper-case P
constexpr uint8_t kKeyEnter = 13;
// kKeyEsc, 27, is the platform's: the key that redirected input reads as once it has ended.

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
    if (!emulated && lastKey == kKeyRight)
      emulated = true;
    else if (emulated && lastKey == kKeyLeft)
      emulated = false;
    if (selected > 0 && lastKey == kKeyUp) --selected;
    if (selected + 1 < modeTable.count && lastKey == kKeyDown) ++selected;
  } while (lastKey != kKeyEnter && lastKey != kKeyEsc);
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

  if (lastKey == kKeyEsc) {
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
