// modesetup: the mode menu, its main routine and the mode file.
#pragma once

#include "gfx/palette.h"
#include "vbe/vbe.h"

// Text colour: the top entry of the red-tinted ramp, white.
constexpr uint8_t kWhite = 127;

extern bool emulated;  // the menu shows halved widths and heights

// The intro: its text with a blurred glow composed in `work` and shown.
void ShowIntro();

// With the slots allocated: the glyph sheet, mode 13h, the adapter, the
// palette, the intro, and behind it the mode scan; the menu comes next.
void PrepareMenu();

// Composes one frame of the mode menu into the slot `work`.  With
// `overLast`, the caller promises that `work` and the screen still hold the
// frame the last DrawMenu composed and ShowMenu showed; the frame is then
// composed over it when only the rows can differ (same view, same glyphs).
// Either way `work` ends up the same.
void DrawMenu(uint16_t selected, bool overLast = false);

// Copies to the screen the part of `work` where the last frame DrawMenu
// composed may differ from the one before it (the whole image after a frame
// composed from nothing).
void ShowMenu();

// Replaces vmode.cfg with the 17-byte record of `entry` and `emulatedView`; true
// only when a read-back found exactly the 17 new bytes.  On a failure a file
// the save created is deleted, or the old file's first 17 bytes are written
// back (an old file shorter than that cut back to its length; of one longer
// whose cut had landed, only those 17 bytes remain).
bool SaveModeChoice(const ModeEntry& entry, bool emulatedView);

// The main routine of modesetup; a program entry, with C linkage so that
// the DOS link names it plainly.
extern "C" void SetupMain();
