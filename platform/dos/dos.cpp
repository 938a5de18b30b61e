// DOS target: the platform services over INT 21h (DOS) and the video BIOS,
// each one IntCall through the one register record `regs`.  Console text is
// written straight into the colour text screen at B800h, as the BIOS itself
// would place it, and the BIOS cursor is moved once per write.
#include "platform.h"

#include "lib/text.h"

namespace {

constexpr uint8_t kDos = 0x21;
constexpr uint8_t kVideo = 0x10;
constexpr Segment kTextScreen = 0xB800;
constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;

BiosRegs regs;
uint16_t ioError;  // first DOS error since the last IoResult

// Loads AX..DX, every other register zero and the segment registers as the
// program's own.
void Load(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  InitRegs(regs);
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
}

BiosRegs& Run(uint8_t vector) {
  IntCall(vector, regs, regs);
  return regs;
}

BiosRegs& Video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  Load(ax, bx, cx, dx);
  return Run(kVideo);
}

// One DOS call with the loaded registers; a set carry flag records AX as
// the pending error.
bool DosRun() {
  Run(kDos);
  if (!(regs.eflags & kCarryFlag)) return true;
  if (ioError == 0) ioError = regs.ax;
  return false;
}

uint16_t ProgramSegment() {
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

uint16_t NearOffset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

[[noreturn]] void RunErrorAt(uint16_t code, uint32_t returnAddress) {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  Text t;
  TextClear(t);
  TextAppend(t, Literal("Runtime error "));
  TextAppendUnsigned(t, code);
  TextAppend(t, Literal(" at "));
  TextAppendHex4(t, cs);
  TextAppendChar(t, ':');
  TextAppendHex4(t, static_cast<uint16_t>(returnAddress));
  TextAppendChar(t, '.');
  ConWrite(t.chars, t.length);
  ConLine();
  ExitProgram(static_cast<uint8_t>(code));
}

// ---- Console state ----

bool conToDos;  // standard output is redirected to a file or another device
uint8_t textAttr;

void ScrollUp(uint8_t lines) {  // 0 clears the whole screen
  Video(0x0600 | lines, static_cast<uint16_t>(textAttr << 8), 0, (kRows - 1) << 8 | (kColumns - 1));
}

int16_t pendingKey = -1;

}  // namespace

// Called by the startup code before anything else runs: where the console
// goes, and its colours, those at the cursor when the program starts.
extern "C" void PlatformStart() {
  Load(0x4400, 1, 0, 0);  // IOCTL: device information of handle 1
  Run(kDos);
  const bool device = (regs.dx & 0x80) != 0, consoleOut = (regs.dx & 0x02) != 0;
  conToDos = (regs.eflags & kCarryFlag) || !device || !consoleOut;
  textAttr = Video(0x0800, 0, 0, 0).ah;  // character and attribute at the cursor
}

void InitRegs(BiosRegs& r) {
  r = BiosRegs{};
  const uint16_t ds = ProgramSegment();
  r.ds = r.es = r.fs = r.gs = ds;
}

[[noreturn]] void ExitProgram(uint8_t code) {
  Load(0x4c00 | code, 0, 0, 0);
  Run(kDos);
  __builtin_unreachable();
}

__attribute__((noinline)) [[noreturn]] void RunError(uint16_t code) {
  RunErrorAt(code, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}

// ---- Console ----

void ConClear() {
  ScrollUp(0);
  Video(0x0200, 0, 0, 0);  // cursor to the top left
}

void ConWrite(const char* chars, uint8_t length) {
  if (conToDos) {
    Load(0x4000, 1, length, NearOffset(chars));
    Run(kDos);
    return;
  }
  const uint16_t cursor = Video(0x0300, 0, 0, 0).dx;
  uint8_t row = cursor >> 8, col = static_cast<uint8_t>(cursor);
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(chars[i]);
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      ++row;
    } else if (c == '\b') {
      if (col) --col;
    } else if (c == '\a') {
      Video(0x0e07, 0, 0, 0);  // the BIOS beeps
    } else {
      FarPoke16(kTextScreen, static_cast<uint16_t>((row * kColumns + col) * 2), static_cast<uint16_t>(textAttr << 8 | c));
      if (++col == kColumns) {
        col = 0;
        ++row;
      }
    }
    if (row == kRows) {
      ScrollUp(1);
      row = kRows - 1;
    }
  }
  Video(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | col));
}

void ConLine() { ConWrite("\r\n", 2); }

void ConSetBackground(uint8_t colour) { textAttr = static_cast<uint8_t>((textAttr & 0x8f) | ((colour & 7) << 4)); }

// ---- Keyboard: DOS direct console input, which also reads redirected
// standard input and never acts on Ctrl-C; a key it hands over early is held
// until it is read. ----

bool KeyWaiting() {
  if (pendingKey < 0) {
    Load(0x0600, 0, 0, 0x00ff);
    Run(kDos);
    if (!(regs.eflags & kZeroFlag)) pendingKey = regs.al;
  }
  return pendingKey >= 0;
}

uint8_t KeyRead() {
  while (!KeyWaiting()) {
  }
  const uint8_t key = static_cast<uint8_t>(pendingKey);
  pendingKey = -1;
  return key;
}

// ---- Heap ----

__attribute__((noinline)) Segment HeapAlloc(uint16_t bytes) {
  Load(0x4800, static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15) >> 4), 0, 0);
  Run(kDos);
  if (regs.eflags & kCarryFlag)
    RunErrorAt(kRunErrorHeapOverflow, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
  return regs.ax;
}

void HeapFree(Segment block, uint16_t) {
  Load(0x4900, 0, 0, 0);
  regs.es = block;
  Run(kDos);
}

// ---- Files ----

namespace {

FileHandle Open(const char* name, uint16_t ax) {
  Load(ax, 0, 0, NearOffset(name));
  return DosRun() ? regs.ax : 0xffff;
}

uint16_t Transfer(uint16_t ax, FileHandle f, Segment seg, uint16_t off, uint16_t count) {
  Load(ax, f, count, off);
  regs.ds = seg;
  return DosRun() ? regs.ax : 0;
}

int32_t Seek(FileHandle f, uint16_t ax, int32_t position) {
  Load(ax, f, static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16), static_cast<uint16_t>(position));
  if (!DosRun()) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(regs.dx) << 16) | regs.ax);
}

}  // namespace

FileHandle FileOpenRead(const char* name) { return Open(name, 0x3d00); }
FileHandle FileOpenWrite(const char* name) { return Open(name, 0x3d01); }
FileHandle FileCreate(const char* name) { return Open(name, 0x3c00); }

uint16_t FileRead(FileHandle f, void* buffer, uint16_t count) {
  return Transfer(0x3f00, f, ProgramSegment(), NearOffset(buffer), count);
}

uint16_t FileReadFar(FileHandle f, Segment buffer, uint16_t count) { return Transfer(0x3f00, f, buffer, 0, count); }

uint16_t FileWrite(FileHandle f, const void* buffer, uint16_t count) {
  return Transfer(0x4000, f, ProgramSegment(), NearOffset(buffer), count);
}

int32_t FileSize(FileHandle f) {
  const int32_t here = Seek(f, 0x4201, 0);
  const int32_t size = Seek(f, 0x4202, 0);
  Seek(f, 0x4200, here);
  return size;
}

void FileSeek(FileHandle f, int32_t position) { Seek(f, 0x4200, position); }

bool FileEof(FileHandle f) { return Seek(f, 0x4201, 0) >= FileSize(f); }

void FileClose(FileHandle f) {
  Load(0x3e00, f, 0, 0);
  DosRun();
}

void FileDelete(const char* name) {
  Load(0x4100, 0, 0, NearOffset(name));
  DosRun();
}

void FileRename(const char* from, const char* to) {
  Load(0x5600, 0, 0, NearOffset(from));
  regs.di = NearOffset(to);
  DosRun();
}

uint16_t IoResult() {
  const uint16_t e = ioError;
  ioError = 0;
  return e;
}

__attribute__((noinline)) void IoCheck() {
  if (ioError != 0) RunErrorAt(ioError, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}
