#include "modetest/modetest.h"

#include "engine/vmodecfg.h"
#include "gfx/slots.h"
#include "lib/text.h"
#include "platform/vga.h"
#include "vbe/adapter.h"

namespace {

const char kModeFile[] = "vmode.cfg";
constexpr uint8_t kKeyEsc = 27;

// The run's state, all of it set anew at the start.
struct State {
  bool all;           // /ALL: every mode the menu offers, each in both views
  bool timed;         // each picture held for holdTicks, not until a key
  bool escaped;       // Esc ended /ALL
  uint8_t savedView;  // without /ALL: the view VMODE.CFG names (1: halved)
  uint8_t vbeMajor;   // the VBE version's major part; 0: no VBE BIOS answers
  uint16_t holdTicks;
  uint16_t firstVbe;   // the first mode table entry set through VBE (entry 0 may be the built-in mode 13h)
  uint16_t pictures;   // announced so far
  uint16_t setStatus;  // AX after the last 4F02h
};
State st;

// The modes that could not be shown, in order.
struct Failure {
  uint16_t entry;   // in the mode table
  uint8_t code;     // kRefused or kOutOfReach
  uint16_t status;  // of 4F02h
};
Failure failed[kModeTableCapacity];

Text text;

void Add(const char* s) {
  while (*s) TextAppendChar(text, *s++);
}

void Number(uint32_t n, uint8_t base = 10) { TextAppendNumber(text, n, base); }

void Say() {
  ConWrite(text.chars, text.length);
  ConLine();
  TextClear(text);
}

[[noreturn]] void End(uint8_t code) {
  Say();
  ExitProgram(code);
}

// "Mode 101h 640x480x8: "
void Describe(const ModeEntry& e) {
  Add("Mode ");
  Number(static_cast<uint32_t>(e.modeNumber), 16);
  Add("h ");
  Number(e.width);
  TextAppendChar(text, 'x');
  Number(e.height);
  TextAppendChar(text, 'x');
  Number(e.bitsPerPixel);
  Add(": ");
}

// [/ALL] [SECONDS], up to an hour.
bool ReadCommandLine() {
  const char* p;
  const uint8_t n = CommandTail(p);
  uint32_t seconds = 0;
  for (uint8_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(p[i] | 0x20);  // letters in lower case
    if (c >= '0' && c <= '9') {
      seconds = seconds * 10 + static_cast<uint8_t>(c - '0');
      st.timed = true;
    } else if (c == '/') {
      st.all = true;
    } else if (c != ' ' && c != 'a' && c != 'l') {
      return false;
    }
  }
  st.holdTicks = static_cast<uint16_t>(seconds * 182 / 10);
  return seconds <= 3600;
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

// Sets the mode of `e` (through VBE unless it is the built-in mode 13h),
// draws the card, announces it and holds it.
uint8_t Show(const ModeEntry& e, bool vbe, uint8_t halved) {
  FrameBuffer& f = frameBuffer;
  f.linear = BeginLinear();
  f.width = static_cast<uint16_t>(e.width);
  f.height = static_cast<uint16_t>(e.height);
  f.bitsPerPixel = static_cast<uint8_t>(e.bitsPerPixel);
  f.bytesPerPixel = static_cast<uint8_t>((f.bitsPerPixel + 7) >> 3);
  f.bank = 0xFFFF;
  if (f.width * f.bytesPerPixel > kLineBytes) return kOutOfReach;
  if (!vbe) {
    BiosSetMode(kModeGraphics);
    f.address = static_cast<uint32_t>(kVgaMemory) << 4;
    f.pitch = kImageWidth;
    f.windowSegment = kVgaMemory;
    f.granularity = 0x10000;
    f.bank = 0;  // the whole screen lies in the window
  } else {
    VbeModeInfo(static_cast<uint16_t>(e.modeNumber), scratch.segment);
    SelectSource(scratch.segment);
    // VBE 3.0 describes the layout with the linear frame buffer apart.
    const bool lin = f.linear && st.vbeMajor >= 3;
    f.pitch = lin ? Source16At<offsetof(VbeModeBlock, linBytesPerLine)>(0)
                  : Source16At<offsetof(VbeModeBlock, bytesPerLine)>(0);
    const uint32_t masks = lin ? offsetof(VbeModeBlock, linRedSize) - offsetof(VbeModeBlock, redSize) : 0;
    for (uint8_t c = 0; c < 3; ++c) {
      const uint8_t size = static_cast<uint8_t>(Source8At<offsetof(VbeModeBlock, redSize)>(masks + 2 * c));
      f.size[c] = size > 8 ? 8 : size;
      f.position[c] = static_cast<uint8_t>(Source8At<offsetof(VbeModeBlock, redPosition)>(masks + 2 * c));
    }
    f.address = Source32At<offsetof(VbeModeBlock, framebuffer)>(0);
    f.windowSegment = static_cast<Segment>(Source16At<offsetof(VbeModeBlock, segmentA)>(0));
    f.granularity = Source16At<offsetof(VbeModeBlock, granularity)>(0) << 10;
    constexpr uint8_t kWindowUsable = kWindowExists | kWindowWritable;
    if (!f.linear && ((Source8At<offsetof(VbeModeBlock, windowA)>(0) & kWindowUsable) != kWindowUsable ||
                      f.granularity == 0 || (Source16At<offsetof(VbeModeBlock, windowSize)>(0) << 10) < f.granularity))
      return kOutOfReach;
    st.setStatus = VbeSetMode(static_cast<uint16_t>(e.modeNumber | (f.linear ? kVbeLinearBit : 0)));
    if (st.setStatus != kVbeOk) return kRefused;
  }
  if (f.bitsPerPixel == 8) LoadCardPalette();
  DrawCard(halved);
  AnnouncePicture(++st.pictures);
  Hold();
  return kShown;
}

// The mode VMODE.CFG names as the mode table's one entry; or the end.
void ReadSaved() {
  uint8_t bytes[VMODECFG_BYTES + 1];  // one more, so that a longer file shows
  const FileHandle file = FileOpenRead(kModeFile);
  uint16_t count = 0;
  uint16_t error = IoResult();
  if (error == 0) {
    count = FileRead(file, bytes, sizeof bytes);
    FileClose(file);
    error = IoResult();
  }
  if (error != 0) {
    Add("No VMODE.CFG: run MODESETU.COM first");
    End(kNoModeFile);
  }
  VmodeCfg cfg;
  const int result = ReadVmodeCfg(bytes, count, &cfg);
  if (result != VMODECFG_OK) {
    Add(VmodeCfgProblem(result));
    End(kBadModeFile);
  }
  st.savedView = static_cast<uint8_t>(cfg.emulated);
  const ModeEntry saved{static_cast<int32_t>(cfg.modeNumber), static_cast<int32_t>(cfg.width),
                        static_cast<int32_t>(cfg.height), static_cast<int32_t>(cfg.bitsPerPixel)};
  ModeEntry& e = modeTable.entries[0];
  e = ModeEntry{kModeGraphics, kImageWidth, kImageHeight, 8};
  modeTable.count = 1;
  if (__builtin_memcmp(&e, &saved, sizeof e) == 0) return;  // the built-in mode 13h
  st.firstVbe = 0;
  Describe(saved);
  if (st.vbeMajor == 0) {
    Add("no VESA BIOS");
    End(kNoVbe);
  }
  // The menu's own acceptance test, on this one mode number.
  modeTable.count = 0;
  if (static_cast<uint32_t>(saved.modeNumber) <= kLastProbedMode) ProbeMode(static_cast<uint16_t>(saved.modeNumber));
  if (modeTable.count == 0 || __builtin_memcmp(&e, &saved, sizeof e) != 0) {
    Add("not offered by this card: run MODESETU.COM again");
    End(kNotOffered);
  }
  TextClear(text);
}

}  // namespace

void ModeTestMain() {
  st = State{};
  TextClear(text);
  if (!ReadCommandLine()) {
    Add("Usage: MODETEST [/ALL] [SECONDS]");
    End(kBadCommandLine);
  }
  AllocScratch();
  if (VbeControllerInfo(scratch.segment) == kVbeOk)
    st.vbeMajor = FarPeek8(scratch.segment, offsetof(VbeControllerBlock, version) + 1);
  st.firstVbe = 1;
  if (st.all)
    ScanModes();
  else
    ReadSaved();
  const uint8_t last = st.all ? 1 : st.savedView;
  uint16_t shown = 0, missed = 0, failures = 0;
  for (uint16_t i = 0; i < modeTable.count && !st.escaped; ++i) {
    for (uint8_t halved = st.all ? 0 : st.savedView; halved <= last && !st.escaped; ++halved) {
      const uint8_t code = Show(modeTable.entries[i], i >= st.firstVbe, halved);
      if (code == kShown) {
        ++shown;
        continue;
      }
      failed[failures] = {i, code, st.setStatus};  // the halved view goes the same way
      ++failures;
      missed = static_cast<uint16_t>(missed + 2 - halved);
      break;
    }
  }
  if (st.pictures) BiosSetMode(kModeText);
  for (uint16_t n = 0; n < failures; ++n) {
    const Failure& f = failed[n];
    Describe(modeTable.entries[f.entry]);
    if (f.code == kRefused) {
      Add("refused by the BIOS (4F02h status ");
      Number(f.status, 16);
      Add("h)");
    } else {
      Add("frame buffer out of reach (memory manager, no VBE window)");
    }
    Say();
  }
  const uint8_t first = failures ? failed[0].code : kShown;
  if (!st.all && first != kShown) ExitProgram(first);
  if (st.all) {
    Number(modeTable.count);
    Add(" modes offered, ");
    Number(shown);
    Add(" views shown, ");
    Number(missed);
    Add(" not shown");
    if (st.escaped) Add(", stopped by Esc");
  } else {
    Describe(modeTable.entries[0]);
    Add("shown");
    if (st.savedView) {
      Add(" halved, ");
      Number(modeTable.entries[0].width / 2);
      TextAppendChar(text, 'x');
      Number(modeTable.entries[0].height / 2);
    }
  }
  End(first);
}
