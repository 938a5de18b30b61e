// modetest: the engine's side of VMODE.CFG.  Sets the mode the file names,
// or with /ALL every mode the menu offers, the way an engine does (4F02h
// with the linear frame buffer; mode 13h through the video BIOS), and draws
// a test card through its frame buffer: a white frame on the screen's edge
// and four ramps from black to full red, green, blue and white.  A wrong
// width or height moves or cuts off the frame's sides, a wrong line pitch
// shears its sides and the ramps, and a wrong byte order or channel layout
// turns the ramps into other colours or stripes.  The
// halved view (emulated = 1) is the card at half the size with every pixel
// drawn as a square of four.
#pragma once

#include <stdint.h>

#include "platform.h"
#include "vbe/vbe.h"

// Exit codes, and what each run ends with.
constexpr uint8_t kShown = 0;
constexpr uint8_t kNoModeFile = 1;   // no VMODE.CFG, or it cannot be read
constexpr uint8_t kBadModeFile = 2;  // not a record MODESETU.COM wrote (the reader's line says why)
constexpr uint8_t kNoVbe = 3;        // a VBE mode, and no VBE BIOS answers
constexpr uint8_t kNotOffered = 4;   // the card no longer offers the mode
constexpr uint8_t kRefused = 5;      // 4F02h did not return 004Fh
constexpr uint8_t kOutOfReach = 6;   // virtual 8086 mode and no VBE window to draw through
constexpr uint8_t kBadCommandLine = 7;
constexpr uint8_t kNoMemory = 8;  // DOS gave it less than its 64 KiB: the start-up's (crt0.S) line and end

// The longest line the card can be drawn on, in bytes.
constexpr uint16_t kLineBytes = 16384;

// The frame buffer of the mode on the screen, as the card is drawn into it.
struct FrameBuffer {
  uint32_t address;  // physical address of the top left pixel (linear frame buffer)
  uint32_t pitch;    // bytes from the start of one line to the next
  uint16_t width, height;
  uint8_t bitsPerPixel;   // 8: a palette index a pixel
  uint8_t bytesPerPixel;  // 1 to 4, little-endian
  uint8_t masks[8];       // direct colour: the bits of red and their lowest bit in the pixel, then
                          // green's and blue's, as the mode block has them (the last two unused)
  bool linear;            // through LinearCopy32 at `address`; else through window A:
  Segment windowSegment;
  uint32_t granularity;  // bytes a window position moves
  uint16_t bank;         // the window's position now; FFFFh: not known
};

extern FrameBuffer frameBuffer;

// The palette of the 8-bit card: entries 0..63 black to full red, 64..127
// green, 128..191 blue, 192..255 black to white.
void LoadCardPalette();

// Draws the card over the whole frame buffer; halved: at half the width and
// height (rounded down), each pixel two by two, the rest black.
void DrawCard(uint8_t halved);

// The main routine of modetest: a program entry with C linkage, so that the
// DOS link names it plainly.
extern "C" void ModeTestMain();
