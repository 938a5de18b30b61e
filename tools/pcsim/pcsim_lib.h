// The previewer: runs modesetup or vbedetect on the simulated PC with a card,
// a key script and a working directory, and keeps every frame the program
// shows as an 8-bit indexed PNG (320x200, the DAC of that moment as palette).
//
// Frames: one PNG for each block copy to the visible screen (A000h), and,
// at each retrace start that the program waits for, one more when the DAC or
// the screen has changed since the last PNG written: that is how the steps of
// a palette fade become visible.  Files are frame-0001.png, frame-0002.png...
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostpc.h"
#include "vbe/vbe.h"

namespace pcsim {

// The bytes a key script stands for, as DOS hands them to the program.  The
// script is a list of tokens separated by blanks, commas or line ends; `#`
// at the start of a token begins a comment up to the end of the line (the
// character itself is 0x23).  A token is
//   a key name (any case): up down left right (0 then the scan code), enter,
//     esc, space, tab, backspace, or their long forms return, escape;
//   0xNN: that byte;
//   one character: itself, so H and h differ;
// each optionally followed by *N for N repetitions (down*3).
// False with a message in `error` for anything else.
bool ParseKeyScript(std::string_view script, std::string& bytes, std::string& error);

// The names of the captures in `captureDir`, sorted, separated by ", ".
std::string CaptureNames(const std::string& captureDir);

// Whether LoadCard takes `name` as the path of a capture file: it holds a
// '/', ends in .vbecap, or names an existing file (VBECAP.BIN, as a user
// sends it), which wins over a card of the same name.
bool CardIsAPath(const std::string& name);

// A card by name: a capture file (CardIsAPath), else NAME.vbecap in
// `captureDir` (those of DOSBox's and QEMU's BIOSes: svga_s3, qemu_std, ...),
// standard (the simulator's power-on card: the svga_s3 capture built into
// it) or novbe (no VBE BIOS).  `what` says where the card came from, and
// which one was taken when a file here has the name of a card; a file's
// messages start with its path.
bool LoadCard(const std::string& name, const std::string& captureDir, host::AdapterProfile& card, std::string& what,
              std::string& error);

// The entry of a program given as modesetup / vbedetect / modetest (or
// MODESETU.COM / VBEDETEC.COM / MODETEST.COM), any case; empty when there is
// none by that name.
std::function<void()> ProgramEntry(const std::string& name);

// Writes one frame: 64,000 pixel bytes and the 768 DAC bytes (0..63).
bool WriteFramePng(const std::string& path, const uint8_t* pixels, const uint8_t* dac, std::string& error);

// Writes what the screen shows at the picture's own size: 8 bits a pixel as
// an indexed PNG (the DAC's 6 bits scaled to 8, rounded, as the frames);
// direct colour as 8-bit RGB, each component widened from its own bits by
// repeating them (5 bits abcde as abcdeabc) and its bits in the sBIT chunk.
bool WritePicturePng(const std::string& path, const host::Picture& picture, std::string& error);

struct Options {
  std::function<void()> entry;  // SetupMain or DetectMain
  host::AdapterProfile card;
  std::string keys;         // key bytes (ParseKeyScript)
  std::string directory;    // the program's current directory
  std::string framesDir;    // where the PNGs go; empty: none are written
  bool redirect = false;    // standard output redirected to a file
  std::string commandTail;  // what follows the program's name on its command line
  // modetest: at every picture the program announces, a PNG of the screen
  // (picture-0001.png, ...) and, when the key script has run out, a space
  // typed, as a test runner does.
  bool pictures = false;
};

struct Frame {
  std::string path;
  bool copy;  // a copy to the visible screen; false: a change seen at a retrace
};

struct Outcome {
  host::RunResult run;
  std::vector<Frame> frames;
  std::vector<std::string> pictures;  // the PNG of each picture announced, in order
  std::string frameError;             // the first PNG that could not be written; none after it were
  size_t keysLeft = 0;                // key bytes the program did not read
  bool waitingForKey = false;         // the run stopped because the key script ran out
  // The menu's list as the program built it (mode 13h first); empty when the
  // run ended before the probe (no VCFG.DAT, vbedetect).
  std::vector<ModeEntry> menu;
};

// Resets the simulated PC and runs the program once.  Old frame-NNNN.png
// files in `framesDir` are removed first.
Outcome Run(const Options& options);

}  // namespace pcsim
