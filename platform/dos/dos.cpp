// DOS target: the platform services over INT 21h (DOS) and INT 10h (video
// BIOS text functions), each one IntCall.
#include "platform.h"

#include "lib/text.h"

namespace {

constexpr uint8_t kDos = 0x21;
constexpr uint8_t kVideo = 0x10;

uint16_t ioError;  // first DOS error since the last IoResult

BiosRegs Regs() {
  BiosRegs r;
  InitRegs(r);
  return r;
}

// One DOS call; a set carry flag records AX as the pending error.
bool Dos(BiosRegs& r) {
  IntCall(kDos, r, r);
  if (r.eflags & kCarryFlag) {
    if (ioError == 0) ioError = r.ax;
    return false;
  }
  return true;
}

uint16_t ProgramSegment() {
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

uint16_t CodeSegment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

[[noreturn]] void RunErrorAt(uint16_t code, uint32_t returnAddress) {
  Text t;
  TextClear(t);
  TextAppend(t, Literal("Runtime error "));
  TextAppendUnsigned(t, code);
  TextAppend(t, Literal(" at "));
  TextAppendHex4(t, CodeSegment());
  TextAppendChar(t, ':');
  TextAppendHex4(t, static_cast<uint16_t>(returnAddress));
  TextAppendChar(t, '.');
  ConWrite(t.chars, t.length);
  ConLine();
  ExitProgram(static_cast<uint8_t>(code));
}

// ---- Console state ----

bool conReady;
bool conToDos;  // standard output is redirected to a file or another device
uint8_t textAttr;

constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;

void ConReady() {
  if (conReady) return;
  conReady = true;
  BiosRegs r = Regs();
  r.ax = 0x4400;  // IOCTL: device information of handle 1
  r.bx = 1;
  IntCall(kDos, r, r);
  const bool device = (r.dx & 0x80) != 0, consoleOut = (r.dx & 0x02) != 0;
  conToDos = (r.eflags & kCarryFlag) || !device || !consoleOut;
  r = Regs();
  r.ah = 0x08;  // character and attribute at the cursor
  IntCall(kVideo, r, r);
  textAttr = r.ah;
}

void SetCursor(uint8_t row, uint8_t col) {
  BiosRegs r = Regs();
  r.ah = 0x02;
  r.dh = row;
  r.dl = col;
  IntCall(kVideo, r, r);
}

void ScrollUp(uint8_t lines) {  // 0 clears the whole screen
  BiosRegs r = Regs();
  r.ah = 0x06;
  r.al = lines;
  r.bh = textAttr;
  r.dh = kRows - 1;
  r.dl = kColumns - 1;
  IntCall(kVideo, r, r);
}

int16_t pendingKey = -1;

}  // namespace

// Called by the startup code before anything else runs.
extern "C" void PlatformStart() { ConReady(); }

void InitRegs(BiosRegs& r) {
  r = BiosRegs{};
  const uint16_t ds = ProgramSegment();
  r.ds = r.es = r.fs = r.gs = ds;
}

[[noreturn]] void ExitProgram(uint8_t code) {
  BiosRegs r = Regs();
  r.ah = 0x4c;
  r.al = code;
  IntCall(kDos, r, r);
  __builtin_unreachable();
}

__attribute__((noinline)) [[noreturn]] void RunError(uint16_t code) {
  RunErrorAt(code, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}

// ---- Console ----

void ConClear() {
  ConReady();
  ScrollUp(0);
  SetCursor(0, 0);
}

void ConWrite(const char* chars, uint8_t length) {
  ConReady();
  if (conToDos) {
    BiosRegs r = Regs();
    r.ah = 0x40;
    r.bx = 1;
    r.cx = length;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uint32_t>(chars));
    IntCall(kDos, r, r);
    return;
  }
  BiosRegs r = Regs();
  r.ah = 0x03;  // cursor position
  IntCall(kVideo, r, r);
  uint8_t row = r.dh, col = r.dl;
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(chars[i]);
    switch (c) {
      case 0x0d: col = 0; break;
      case 0x0a: ++row; break;
      case 0x08: if (col) --col; break;
      case 0x07:
        r = Regs();
        r.ax = 0x0e07;  // the BIOS beeps
        IntCall(kVideo, r, r);
        break;
      default:
        SetCursor(row, col);
        r = Regs();
        r.ah = 0x09;
        r.al = c;
        r.bl = textAttr;
        r.cx = 1;
        IntCall(kVideo, r, r);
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
  SetCursor(row, col);
}

void ConLine() { ConWrite("\r\n", 2); }

void ConSetBackground(uint8_t colour) {
  ConReady();
  textAttr = static_cast<uint8_t>((textAttr & 0x8f) | ((colour & 7) << 4));
}

// ---- Keyboard: DOS direct console input, which also reads redirected
// standard input and never acts on Ctrl-C; a key it hands over early is held
// until it is read. ----

bool KeyWaiting() {
  if (pendingKey < 0) {
    BiosRegs r = Regs();
    r.ah = 0x06;
    r.dl = 0xff;
    IntCall(kDos, r, r);
    if (!(r.eflags & kZeroFlag)) pendingKey = r.al;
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
  BiosRegs r = Regs();
  r.ah = 0x48;
  r.bx = static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15) >> 4);
  IntCall(kDos, r, r);
  if (r.eflags & kCarryFlag)
    RunErrorAt(kRunErrorHeapOverflow, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
  return r.ax;
}

void HeapFree(Segment block, uint16_t) {
  BiosRegs r = Regs();
  r.ah = 0x49;
  r.es = block;
  IntCall(kDos, r, r);
}

// ---- Files ----

namespace {

uint16_t NearOffset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

FileHandle Open(const char* name, uint16_t ax) {
  BiosRegs r = Regs();
  r.ax = ax;
  r.cx = 0;
  r.dx = NearOffset(name);
  return Dos(r) ? r.ax : 0xffff;
}

uint16_t ReadWrite(uint8_t function, FileHandle f, Segment seg, uint16_t off, uint16_t count) {
  BiosRegs r = Regs();
  r.ah = function;
  r.bx = f;
  r.cx = count;
  r.ds = seg;
  r.dx = off;
  return Dos(r) ? r.ax : 0;
}

int32_t Seek(FileHandle f, uint8_t origin, int32_t position) {
  BiosRegs r = Regs();
  r.ah = 0x42;
  r.al = origin;
  r.bx = f;
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16);
  r.dx = static_cast<uint16_t>(position);
  if (!Dos(r)) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
}

}  // namespace

FileHandle FileOpenRead(const char* name) { return Open(name, 0x3d00); }
FileHandle FileOpenWrite(const char* name) { return Open(name, 0x3d01); }
FileHandle FileCreate(const char* name) { return Open(name, 0x3c00); }

uint16_t FileRead(FileHandle f, void* buffer, uint16_t count) {
  return ReadWrite(0x3f, f, ProgramSegment(), NearOffset(buffer), count);
}

uint16_t FileReadFar(FileHandle f, Segment buffer, uint16_t count) { return ReadWrite(0x3f, f, buffer, 0, count); }

uint16_t FileWrite(FileHandle f, const void* buffer, uint16_t count) {
  return ReadWrite(0x40, f, ProgramSegment(), NearOffset(buffer), count);
}

int32_t FileSize(FileHandle f) {
  const int32_t here = Seek(f, 1, 0);
  const int32_t size = Seek(f, 2, 0);
  Seek(f, 0, here);
  return size;
}

void FileSeek(FileHandle f, int32_t position) { Seek(f, 0, position); }

bool FileEof(FileHandle f) { return Seek(f, 1, 0) >= FileSize(f); }

void FileClose(FileHandle f) {
  BiosRegs r = Regs();
  r.ah = 0x3e;
  r.bx = f;
  Dos(r);
}

void FileDelete(const char* name) {
  BiosRegs r = Regs();
  r.ah = 0x41;
  r.dx = NearOffset(name);
  Dos(r);
}

void FileRename(const char* from, const char* to) {
  BiosRegs r = Regs();
  r.ah = 0x56;
  r.dx = NearOffset(from);
  r.di = NearOffset(to);
  Dos(r);
}

uint16_t IoResult() {
  const uint16_t e = ioError;
  ioError = 0;
  return e;
}

__attribute__((noinline)) void IoCheck() {
  if (ioError != 0) RunErrorAt(ioError, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}
