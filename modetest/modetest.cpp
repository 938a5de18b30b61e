#include "modetest/modetest.h"

#include "engine/vmodecfg.h"
#include "gfx/slots.h"
#include "lib/text.h"
#include "platform/vga.h"
#include "vbe/adapter.h"

namespace {

constexpr uint8_t kKeyEsc = 27;

// In the texts of Print: a number in decimal, in hexadecimal digits, or
// half of it in decimal.
#define DEC "\x01"
#define HEX "\x02"
#define HALF "\x03"

// The run's state, all of it set anew at the start.
struct State {
  bool all;           // /ALL: every mode the menu offers, each in both views
  bool timed;         // each picture held for holdTicks, not until a key
  bool escaped;       // Esc ended /ALL
  uint8_t savedView;  // the view VMODE.CFG names: 0 real, 1 halved
  uint8_t vbeMajor;   // the VBE version's major part; 0: no VBE BIOS answers
  uint8_t first;      // the code of the first mode not shown
  uint16_t holdTicks;
  uint16_t from, to;                   // the views shown: view v of entry i is 2 i + v
  uint16_t pictures;                   // announced so far
  int32_t counts[3];                   // modes offered, views shown, views not shown
  Text text;                           // the line being written
  uint8_t bytes[VMODECFG_BYTES + 1];   // VMODE.CFG; one more, so that a longer file shows
  ModeEntry saved;                     // the mode it names
  uint8_t code[kModeTableCapacity];    // per entry: why it was not shown (kShown: it was, or not tried)
  int32_t status[kModeTableCapacity];  // and AX after its 4F02h
};
State st;

// A text into the line, each DEC, HEX or HALF in it replaced by the next of
// `numbers`.
void Print(const char* s, const int32_t* numbers) {
  for (; *s; ++s) {
    if (*s > *HALF)
      TextAppendChar(st.text, *s);
    else
      TextAppendNumber(st.text, static_cast<uint32_t>(*numbers++) >> (*s == *HALF), *s == *HEX ? 16 : 10);
  }
}

void Say() {
  Print("\r\n", nullptr);
  ConWrite(st.text.chars, st.text.length);
  st.text.length = 0;
}

[[noreturn]] void End(uint8_t code, const char* s) {
  Print(s, nullptr);
  Say();
  ExitProgram(code);
}

// "Mode 101h 640x480x8: "
[[gnu::noinline]] void Describe(const ModeEntry& e) {
  static_assert(sizeof e == 4 * sizeof(int32_t), "a mode entry is its four numbers in order");
  Print("Mode " HEX "h " DEC "x" DEC "x" DEC ": ", reinterpret_cast<const int32_t*>(&e));
}

// [/ALL] [SECONDS], up to an hour.
bool ReadCommandLine() {
  const char* p;
  const uint8_t n = CommandTail(p);
  uint32_t seconds = 0;
  for (uint8_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(p[i] | 0x20);  // letters in lower case
    const uint8_t digit = static_cast<uint8_t>(c - '0');
    if (digit < 10) {
      seconds = seconds * 10 + digit;
      st.timed = true;
      if (seconds > 3600) return false;
    } else if (c == '/') {
      st.all = true;
    } else if (c != ' ' && c != 'a' && c != 'l') {
      return false;
    }
  }
  st.holdTicks = static_cast<uint16_t>(seconds * 182 / 10);
  return true;
}

// Until a key (an extended key read whole) or the time given.
void Hold() {
  const uint32_t start = TimerTicks();
  do {
    if (KeyWaiting()) {
      const uint8_t key = KeyRead();
      if (key == 0) KeyRead();
      st.escaped = key == kKeyEsc;
      return;
    }
  } while (!st.timed || TimerTicks() - start < st.holdTicks);
}

// Sets the mode of entry i (through VBE unless it is entry 0, the built-in
// mode 13h), draws the card, announces it and holds it.
uint8_t Show(uint16_t i, uint8_t halved) {
  const ModeEntry& e = modeTable.entries[i];
  FrameBuffer& f = frameBuffer;
  f.width = static_cast<uint16_t>(e.width);
  f.height = static_cast<uint16_t>(e.height);
  f.bitsPerPixel = static_cast<uint8_t>(e.bitsPerPixel);
  f.bytesPerPixel = static_cast<uint8_t>((f.bitsPerPixel + 7) >> 3);
  f.bank = 0xFFFF;
  if (f.width * f.bytesPerPixel > kLineBytes) return kOutOfReach;
  if (i == 0) {
    BiosSetMode(kModeGraphics);
    f.address = static_cast<uint32_t>(kVgaMemory) << 4;
    f.pitch = kImageWidth;
    f.windowSegment = kVgaMemory;
    f.granularity = 0x10000;
    f.bank = 0;  // the whole screen lies in the window
  } else {
    const uint16_t mode = static_cast<uint16_t>(e.modeNumber);
    VbeModeInfo(mode, scratch.segment);
    SelectSource(scratch.segment);
    // VBE 3.0 describes the layout with the linear frame buffer apart.
    const bool lin = f.linear && st.vbeMajor >= 3;
    f.pitch = lin ? Source16At<offsetof(VbeModeBlock, linBytesPerLine)>(0)
                  : Source16At<offsetof(VbeModeBlock, bytesPerLine)>(0);
    const uint32_t masks = lin ? offsetof(VbeModeBlock, linRedSize) - offsetof(VbeModeBlock, redSize) : 0;
    const uint32_t fields[2] = {Source32At<offsetof(VbeModeBlock, redSize)>(masks),
                                Source32At<offsetof(VbeModeBlock, blueSize)>(masks)};
    __builtin_memcpy(f.masks, fields, sizeof fields);
    f.address = Source32At<offsetof(VbeModeBlock, framebuffer)>(0);
    f.windowSegment = static_cast<Segment>(Source16At<offsetof(VbeModeBlock, segmentA)>(0));
    f.granularity = Source16At<offsetof(VbeModeBlock, granularity)>(0) << 10;
    constexpr uint8_t kWindowUsable = kWindowExists | kWindowWritable;
    if (!f.linear && ((Source8At<offsetof(VbeModeBlock, windowA)>(0) & kWindowUsable) != kWindowUsable ||
                      f.granularity == 0 || (Source16At<offsetof(VbeModeBlock, windowSize)>(0) << 10) < f.granularity))
      return kOutOfReach;
    const uint16_t status = VbeSetMode(static_cast<uint16_t>(mode | (f.linear ? kVbeLinearBit : 0)));
    st.status[i] = status;
    if (status != kVbeOk) return kRefused;
  }
  if (f.bitsPerPixel == 8) LoadCardPalette();
  DrawCard(halved);
  AnnouncePicture(++st.pictures);
  Hold();
  return kShown;
}

// The mode VMODE.CFG names, in st.saved and its view; or the end.
void ReadSaved() {
  const FileHandle file = FileOpenRead("vmode.cfg");
  const uint16_t count = FileRead(file, st.bytes, sizeof st.bytes);  // nothing when it did not open
  FileClose(file);
  if (IoResult() != 0) End(kNoModeFile, "No VMODE.CFG: run MODESETU.COM first");
  VmodeCfg cfg;
  const int result = ReadVmodeCfg(st.bytes, count, &cfg);
  if (result != VMODECFG_OK) End(kBadModeFile, VmodeCfgProblem(result));
  st.savedView = static_cast<uint8_t>(cfg.emulated);
  st.saved = ModeEntry{static_cast<int32_t>(cfg.modeNumber), static_cast<int32_t>(cfg.width),
                       static_cast<int32_t>(cfg.height), static_cast<int32_t>(cfg.bitsPerPixel)};
}

}  // namespace

void ModeTestMain() {
  st = State{};
  KeyboardStart();  // break keys are keys; redirected input that ends is Esc
  if (!ReadCommandLine()) End(kBadCommandLine, "Usage: MODETEST [/ALL] [SECONDS]");
  if (!st.all) ReadSaved();
  frameBuffer.linear = BeginLinear();
  scratch.segment = FreeBlock();  // no heap: the block past the program
  if (VbeControllerInfo(scratch.segment) == kVbeOk)
    st.vbeMajor = FarPeek8(scratch.segment, offsetof(VbeControllerBlock, version) + 1);
  // The menu's own list (entry 0 the built-in mode 13h) and acceptance rule.
  ScanModes();
  st.to = static_cast<uint16_t>(2 * modeTable.count);
  if (!st.all) {
    // The saved mode's entry; without a VBE BIOS only the built-in mode 13h is set.
    const uint16_t entries = st.vbeMajor ? modeTable.count : 1;
    uint16_t i = 0;
    for (;; ++i) {
      if (i == entries) {
        Describe(st.saved);
        if (st.vbeMajor == 0) End(kNoVbe, "no VESA BIOS");
        End(kNotOffered, "not offered by this card: run MODESETU.COM again");
      }
      const int32_t* e = reinterpret_cast<const int32_t*>(&modeTable.entries[i]);
      const int32_t* w = reinterpret_cast<const int32_t*>(&st.saved);
      uint8_t k = 0;
      while (k < 4 && e[k] == w[k]) ++k;
      if (k == 4) break;
    }
    st.from = static_cast<uint16_t>(2 * i + st.savedView);
    st.to = static_cast<uint16_t>(st.from + 1);
  }
  for (uint16_t v = st.from; v < st.to && !st.escaped; ++v) {
    const uint8_t code = Show(v >> 1, v & 1);
    if (code == kShown) {
      ++st.counts[1];
      continue;
    }
    st.code[v >> 1] = code;
    st.counts[2] += 2 - (v & 1);
    v |= 1;  // the halved view goes the same way
  }
  if (st.pictures) BiosSetMode(kModeText);
  for (uint16_t i = 0; i < modeTable.count; ++i) {
    const uint8_t code = st.code[i];
    if (code == kShown) continue;
    if (st.first == kShown) st.first = code;
    Describe(modeTable.entries[i]);
    Print(code == kRefused ? "refused by the BIOS (4F02h status " HEX "h)"
                           : "frame buffer out of reach (memory manager, no VBE window)",
          &st.status[i]);
    Say();
  }
  if (st.all) {
    st.counts[0] = modeTable.count;
    Print(DEC " modes offered, " DEC " views shown, " DEC " not shown", st.counts);
    if (st.escaped) Print(", stopped by Esc", nullptr);
  } else {
    if (st.first != kShown) ExitProgram(st.first);
    const ModeEntry& e = modeTable.entries[st.from >> 1];
    Describe(e);
    Print(st.savedView ? "shown halved, " HALF "x" HALF : "shown", &e.width);
  }
  End(st.first, "");
}
