// DOS target: the platform services, each one INT 21h (DOS) or INT 10h
// (video BIOS) call written where it is used.  Console text goes to the
// colour text screen through the BIOS's write-string function, in the
// program's text attribute, or through DOS when standard output is
// redirected.
#include "platform.h"

namespace {

Segment ProgramSegment() {
  Segment ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

uint16_t NearOffset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

// One DOS call with AX (and BX, CX, DX); AX (and DX) as DOS leaves them.
// Returns false when DOS sets the carry flag, AX then holding the error code.
inline bool Dos(uint16_t& ax) {
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : : "memory");
  return !failed;
}

inline bool Dos(uint16_t& ax, uint16_t bx) {
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(bx) : "memory");
  return !failed;
}

inline bool Dos(uint16_t& ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(bx), "c"(cx), "d"(dx) : "memory");
  return !failed;
}

inline bool Dos(uint16_t& ax, uint16_t bx, uint16_t cx, uint16_t* dx) {
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+d"(*dx), "=@ccc"(failed) : "b"(bx), "c"(cx) : "memory");
  return !failed;
}

// A video BIOS query of page 0: AX and DX as the BIOS returns them.  The
// functions that change the screen (scroll, write string) keep every
// register instead, since some BIOSes lose BP or DS in their scroll code.
inline uint16_t VideoAsk(uint16_t ax, uint16_t* dx) {
  uint16_t cx;
  asm volatile("int $0x10" : "+a"(ax), "+d"(*dx), "=c"(cx) : "b"(0) : "memory", "cc");
  return ax;
}

}  // namespace

// First DOS error since the last IoResult; criterr.S's handler records there too.
extern "C" {
uint16_t ioError;
}

namespace {

// A failed DOS call records its error code unless one is already pending.
bool Checked(bool ok, uint16_t ax) {
  if (!ok && ioError == 0) ioError = ax;
  return ok;
}

// A file call: Dos, its failure recorded.
bool FileDos(uint16_t& ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  const bool ok = Dos(ax, bx, cx, dx);
  return Checked(ok, ax);
}

// Puts `value` in `base` (10 or 16), at least `digits` digits, before `end`;
// returns where its first digit went.
[[gnu::noinline]] char* PutDigitsBefore(char* end, uint16_t value, uint8_t base, uint8_t digits) {
  char* const last = end;
  do {
    *--end = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 || end > last - digits);
  return end;
}

}  // namespace

// "Runtime error N at SSSS:OOOO.": N in decimal, the place in hex digits.
// Also the start-up's report when DOS gives the program less than its 64 KiB.
extern "C" [[noreturn]] void RunErrorAt(uint16_t code, uint32_t returnAddress) {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  // The hex fields have fixed places; the code ends where " at" begins.
  static char tail[] = "65535 at SSSS:OOOO.";
  PutDigitsBefore(tail + 18, static_cast<uint16_t>(returnAddress), 16, 4);
  PutDigitsBefore(tail + 13, cs, 16, 4);
  const char* number = PutDigitsBefore(tail + 5, code, 10, 1);
  ConWrite("Runtime error ", 14);
  ConWrite(number, static_cast<uint8_t>(tail + sizeof tail - 1 - number));
  ConLine();
  ExitProgram(static_cast<uint8_t>(code));
}

namespace {

// ---- Console state ----

// First in .bss, right after the program's bytes: the start-up sets them even
// when DOS gave the program less than its 64 KiB.
[[gnu::section(".bss.console")]] bool conToDos;  // standard output is redirected to a file or another device
[[gnu::section(".bss.console")]] uint8_t textAttr;

constexpr uint16_t kLowerRight = 24 << 8 | 79;  // row and column of the 80x25 screen's last cell

int16_t pendingKey = -1;

}  // namespace

// Called by the startup code before anything else runs: where the console
// goes, and its colours, those at the cursor when the program starts.
// The register loads are spelt out in 16 bits: this runs once, and the
// compiler's own loads would take twice the bytes.
extern "C" void PlatformStart() {
  uint16_t info, attr;
  bool failed;
  // IOCTL: device information of handle 1.
  asm volatile("movw $0x4400, %%ax\n\tmovw $1, %%bx\n\tint $0x21"
               : "=d"(info), "=@ccc"(failed)
               :
               : "ax", "bx", "memory");
  conToDos = failed || (info & 0x82) != 0x82;  // not a device, or not the console output
  // Character and attribute at the cursor of page 0.
  asm volatile("movw $0x0800, %%ax\n\txorw %%bx, %%bx\n\tint $0x10" : "=a"(attr) : : "bx", "cx", "dx", "memory", "cc");
  textAttr = attr >> 8;
}

// FS and GS are left 0: IntCall keeps the caller's.
void InitRegs(BiosRegs& r) {
  r = BiosRegs{};
  r.ds = r.es = ProgramSegment();
}

[[noreturn]] void ExitProgram(uint8_t code) {
  uint16_t ax = 0x4c00 | code;
  Dos(ax);
  __builtin_unreachable();
}

__attribute__((noinline)) [[noreturn]] void RunError(uint16_t code) {
  RunErrorAt(code, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}

// ---- Console ----

void ConClear() {
  // Scroll by 0 lines (clears the window) in the text attribute, then the
  // cursor to the top left.
  asm volatile(
      "pushal\n\tpushw %%ds\n\tint $0x10\n\t"
      "movw $0x0200, %%ax\n\txorw %%bx, %%bx\n\txorw %%dx, %%dx\n\tint $0x10\n\t"
      "popw %%ds\n\tpopal"
      :
      : "a"(0x0600), "b"(static_cast<uint16_t>(textAttr << 8)), "c"(0), "d"(kLowerRight)
      : "memory");
}

void ConWrite(const char* chars, uint8_t length) {
  if (conToDos) {
    uint16_t ax = 0x4000;
    Dos(ax, 1, length, NearOffset(chars));
    return;
  }
  // Write string (ES:BP, ES being DS here) from the cursor in the text
  // attribute, the BIOS acting on BEL, BS, CR and LF, wrapping and scrolling,
  // and leaving the cursor after the text.
  uint16_t cursor = 0;
  VideoAsk(0x0300, &cursor);
  asm volatile("pushal\n\tpushw %%ds\n\tmovw %%si, %%bp\n\tint $0x10\n\tpopw %%ds\n\tpopal"
               :
               : "a"(0x1301), "b"(static_cast<uint16_t>(textAttr)), "c"(static_cast<uint16_t>(length)), "d"(cursor),
                 "S"(chars)
               : "memory");
}

void ConLine() { ConWrite("\r\n", 2); }

void ConSetBackground(uint8_t colour) { textAttr = static_cast<uint8_t>((textAttr & 0x8f) | ((colour & 7) << 4)); }

// ---- Keyboard: DOS direct console input, which also reads redirected
// standard input and, with DOS's break checking off, never acts on Ctrl-C.
// When KeyboardStart has found a file on standard input, the keys are read
// from it by handle instead, which tells where it ends (DOS direct console
// input at the end of a file goes on handing over its last byte, or nothing
// at all); NUL has no keys (read, it delivers zeros without end).  A key
// handed over early is held until it is read. ----

// Set by KeyboardStart (platform/dos/keyboard.S): what standard input is.
extern "C" uint8_t keyInput;
constexpr uint8_t kInputConsole = 0, kInputFile = 1;  // 2: NUL

namespace {
uint8_t fileKey;
}  // namespace

bool KeyWaiting() {
  if (pendingKey < 0) {
    if (keyInput != kInputConsole) {
      // One byte by handle; a read that delivers none (the end of the file,
      // or a failure) leaves the Esc stored first.
      fileKey = kKeyEsc;
      if (keyInput == kInputFile)
        asm volatile("leaw %0, %%dx\n\tmovw $0x3f00, %%ax\n\txorw %%bx, %%bx\n\tmovw $1, %%cx\n\tint $0x21"
                     : "+m"(fileKey)
                     :
                     : "ax", "bx", "cx", "dx", "memory", "cc");
      pendingKey = fileKey;
    } else {
      // While the BIOS's Ctrl-Break flag (bit 7 of 0040:0071h) is set,
      // FreeDOS answers every console read with Ctrl-C and leaves the keys
      // where they are, and with break checking off it never clears the
      // flag: cleared here first.
      asm volatile("pushw %%es\n\tpushw $0x40\n\tpopw %%es\n\tandb $0x7f, %%es:0x71\n\tpopw %%es" : : : "memory", "cc");
      uint16_t ax = 0x0600;
      bool none;
      asm volatile("int $0x21" : "+a"(ax), "=@ccz"(none) : "d"(0x00ff) : "memory");
      if (!none) pendingKey = static_cast<uint8_t>(ax);
    }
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
  uint16_t ax = 0x4800;
  if (!Dos(ax, static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15) >> 4)))
    RunErrorAt(kRunErrorHeapOverflow, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
  return ax;
}

void HeapFree(Segment block, uint16_t) {
  asm volatile("movw %w1, %%es\n\tint $0x21\n\tpushw %%ds\n\tpopw %%es" : : "a"(0x4900), "r"(block) : "memory", "cc");
}

// ---- The block past the program's data ----

extern "C" char __free_block[];  // com.ld: the first paragraph past .bss

Segment FreeBlock() { return static_cast<Segment>(ProgramSegment() + (NearOffset(__free_block) >> 4)); }

// ---- Files ----

namespace {

FileHandle Open(const char* name, uint16_t ax) { return FileDos(ax, 0, 0, NearOffset(name)) ? ax : 0xffff; }

// Read (3Fh) or write (40h) with the buffer at seg:off.
uint16_t Transfer(uint16_t ax, FileHandle f, Segment seg, uint16_t off, uint16_t count) {
  bool failed;
  asm volatile("pushw %%ds\n\tmovw %w[seg], %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(f), "c"(count), "d"(off), [seg] "r"(seg)
               : "memory");
  return Checked(!failed, ax) ? ax : 0;
}

int32_t Seek(FileHandle f, uint16_t ax, int32_t position) {
  uint16_t dx = static_cast<uint16_t>(position);
  const bool ok = Dos(ax, f, static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16), &dx);
  if (!Checked(ok, ax)) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(dx) << 16) | ax);
}

}  // namespace

FileHandle FileOpenRead(const char* name) { return Open(name, 0x3d00); }
FileHandle FileOpenWrite(const char* name) { return Open(name, 0x3d02); }
FileHandle FileCreate(const char* name) { return Open(name, 0x3c00); }
// Its own INT 21h rather than FileDos with CX: one more caller of FileDos
// changes how GCC inlines it everywhere (MODESETU.COM 8 bytes longer, the
// file-writing tools' bytes changed).
FileHandle FileCreateAs(const char* name, uint16_t attributes) {
  uint16_t ax = 0x3c00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(attributes), "d"(NearOffset(name)) : "memory");
  return Checked(!failed, ax) ? ax : 0xffff;
}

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
  uint16_t ax = 0x3e00;
  FileDos(ax, f, 0, 0);
}

void FileDelete(const char* name) {
  uint16_t ax = 0x4100;
  FileDos(ax, 0, 0, NearOffset(name));
}

void FileRename(const char* from, const char* to) {  // DS:DX to ES:DI, ES being DS
  uint16_t ax = 0x5600;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(NearOffset(from)), "D"(NearOffset(to)) : "memory");
  Checked(!failed, ax);
}

uint16_t FileAttributes(const char* name) {
  uint16_t ax = 0x4300, cx;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=@ccc"(failed) : "d"(NearOffset(name)) : "memory");
  return Checked(!failed, ax) ? cx : 0;
}

// AX sectors per cluster (FFFFh: no such drive), BX free clusters, CX bytes
// per sector, of the current drive.
uint32_t DiskFreeBytes() {
  uint16_t ax = 0x3600, bx, cx, dx = 0;  // DL 0: the current drive; DX then total clusters
  asm volatile("int $0x21" : "+a"(ax), "=b"(bx), "=c"(cx), "+d"(dx) : : "memory", "cc");
  return ax == 0xffff ? 0 : static_cast<uint32_t>(ax) * bx * cx;
}

// INT 21h AH=0Dh: no error is returned.
void DiskReset() {
  uint16_t ax = 0x0d00;
  asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}

uint16_t IoResult() {
  const uint16_t e = ioError;
  ioError = 0;
  return e;
}

__attribute__((noinline)) void IoCheck() {
  if (ioError != 0) RunErrorAt(ioError, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}

// ---- Command line and clock ----

uint8_t CommandTail(const char*& chars) {
  // A .COM's data segment is its PSP: the tail's length at 80h, its
  // characters from 81h.  The empty asm hides the constant's origin from
  // the compiler's array bounds checks.
  const char* tail = reinterpret_cast<const char*>(0x80);
  asm("" : "+r"(tail));
  chars = tail + 1;
  return static_cast<uint8_t>(*tail);
}

namespace {
constexpr Segment kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint16_t kInterApplication = 0xF0;  // 16 bytes for programs to share
}  // namespace

uint32_t TimerTicks() { return FarPeek32(kBiosData, kTickCount); }

void AnnouncePicture(uint16_t number) { FarPoke16(kBiosData, kInterApplication, number); }

// BeginLinear and LinearCopy32: linear.S.
