// The platform interface: everything the modules may ask of the machine.
//
// The modules (vbe/, gfx/, setup/, detect/) include this header and, for the
// machine's interface both targets share, platform/vga.h (the VGA's memory
// and ports) and platform/vesa.h (the VBE blocks), and nothing else of the
// platform.  Each target supplies its own "hw.h" through the
// include path (platform/dos/hw.h or platform/host/hw.h) and its own
// definitions of the services declared below, so the modules never know
// which target they run on.
//
// hw.h provides, as inline functions (zero cost on DOS), each name ending in
// the width it moves in bits (8, 16, 32) and meaning the same on both targets:
//   uint8_t  In8(uint16_t port);               void Out8(uint16_t port, uint8_t v);
//   uint8_t  FarPeek8(Segment, uint16_t off);  void FarPoke8(Segment, uint16_t off, uint8_t);
//   uint16_t FarPeek16(Segment, uint16_t off); void FarPoke16(Segment, uint16_t off, uint16_t);
//   uint32_t FarPeek32(Segment, uint16_t off); void FarPoke32(Segment, uint16_t off, uint32_t);
//   void SelectSource(Segment); uint8_t Source8(uint16_t);
//   void SelectTarget(Segment); void SetTarget8(uint16_t, uint8_t);
//   template <int D> uint32_t Source8At(uint32_t base), Source16At(..), Source32At(..);
//   template <int D> void SetTarget8At(uint32_t base, uint8_t);   -- base + D below 65,536
//   void FillTarget8(uint32_t off, uint8_t value, uint32_t count);   -- bytes from off, ascending
//   void ScatterTarget8(uint32_t base, const uint16_t* offsets, uint32_t count, uint8_t value);
//                 -- segments held for a hot loop (FS, GS); FarPeek*/FarPoke* select their own
//                    segment as the source and so end a source selection; IntCall keeps both
//   void FarRead32(Segment, void* near, uint16_t dwords);  bool FarEqual32(Segment, const void* near, uint16_t dwords);
//   void FarWrite32(Segment dst, uint16_t off, const void* near, uint16_t dwords);  -- near memory to dst:off
//   void FarFill32(Segment dst, uint32_t value, uint16_t dwords);   // from offset 0, ascending
//   void FarCopy32(Segment src, Segment dst, uint16_t dwords);      // from offset 0, ascending
//   void FarFillLines32(Segment dst, uint16_t off, uint32_t value, uint16_t dwords, uint16_t lines, uint16_t pitch);
//   void FarCopyLines32(Segment src, Segment dst, uint16_t off, uint16_t dwords, uint16_t lines, uint16_t pitch);
//                 -- `lines` runs of `dwords` from `off`, `pitch` bytes apart: a rectangle of an image
//   struct BiosRegs;  void IntCall(uint8_t vector, const BiosRegs& in, BiosRegs& out);
#pragma once

#include <stddef.h>
#include <stdint.h>

// A real-mode segment: an image or a heap block is addressed from offset 0 of it.
typedef uint16_t Segment;

// Registers in and out of a BIOS interrupt (the layout of Linux's biosregs).
struct BiosRegs {
  union {
    struct {
      uint32_t edi, esi, ebp, _esp, ebx, edx, ecx, eax;
    };
    struct {
      uint16_t di, hdi, si, hsi, bp, hbp, _sp, _hsp, bx, hbx, dx, hdx, cx, hcx, ax, hax;
    };
    struct {
      uint8_t _di[4], _si[4], _bp[4], _sp4[4], bl, bh, hbx8[2], dl, dh, hdx8[2], cl, ch, hcx8[2], al, ah, hax8[2];
    };
  };
  uint16_t gs, fs, es, ds;
  uint32_t eflags;
};

constexpr uint32_t kCarryFlag = 0x0001;

void InitRegs(BiosRegs& regs);  // all zero but DS and ES, the program's own; IntCall keeps the caller's FS and GS

#include "hw.h"

// ---- The video BIOS ---------------------------------------------------------

// INT 10h with AX, BX, CX and DX as given, ES:DI = block:0000 (block 0: ES
// is the program's own) and the other registers as InitRegs leaves them;
// returns AX as the BIOS left it.
uint16_t VideoCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, Segment block);

// ---- Program end -----------------------------------------------------------

[[noreturn]] void ExitProgram(uint8_t code);

// Ends the program with the run-time error report "Runtime error N at SSSS:OOOO."
// on the console and N as exit code; the place is this call's return address.
[[noreturn]] void RunError(uint16_t code);

// ---- Console (80x25 text screen, or standard output when it is redirected) --

void ConClear();                                   // current colours, cursor top left
void ConWrite(const char* chars, uint8_t length);  // at the cursor, current attribute
void ConLine();                                    // line end
void ConSetBackground(uint8_t colour);             // for later text; foreground kept

// ---- Keyboard (standard input when it is redirected) -----------------------

bool KeyWaiting();
uint8_t KeyRead();  // an extended key arrives as 0, then its scan code

constexpr uint8_t kKeyEsc = 0x1B;

// Called first by a program that reads keys.  From then on, and until the
// program has ended, however it ends:
// - Ctrl-C and Ctrl-Break are keys like any other (03h; Ctrl-Break 0, 0),
//   never a break that ends the program: DOS's break checking is off, and
//   comes back as it was after the end, the break keys then still waiting
//   taken so that they do not reach the next program either;
// - when standard input is a file or NUL, the keys are its bytes, and once
//   they are used up KeyWaiting is true and KeyRead returns kKeyEsc, again
//   and again.
extern "C" void KeyboardStart();  // C linkage: on DOS it is written in assembly

// ---- Command line and clock -----------------------------------------------

// The command tail DOS passed to the program (PSP 80h): `chars` gets its
// first character, the one after the program's name (usually a blank);
// returns how many there are, the closing CR not counted.
uint8_t CommandTail(const char*& chars);

// The BIOS timer's tick count (0040:006Ch), 18.2 ticks a second, back to 0
// at midnight.
uint32_t TimerTicks();

// ---- Memory above 1 MiB: a linear frame buffer --------------------------------
// Real mode reaches only the first MiB and 64 KiB.  LinearCopy32 reaches any
// physical address: for each copy it gives ES, for the copy alone and with
// interrupts off, a 4 GiB limit through a moment in protected mode, so no
// BIOS call or interrupt handler in between can take it away.

// True when LinearCopy32 can be used: the processor is in real mode (not in
// virtual 8086 mode, where a memory manager keeps real-mode programs from
// protected mode) and the A20 line is enabled (this enables it when it is
// off: INT 15h AX=2401h, else port 92h).
bool BeginLinear();
// `dwords` dwords from near memory to the physical address `address`,
// ascending.  Only after BeginLinear said true.
void LinearCopy32(uint32_t address, const void* near, uint16_t dwords);

// ---- A runner's view of the machine -------------------------------------------

// Says that the picture `number` (1, 2, ...) is complete on the screen, for
// a test runner that watches the machine: DOS keeps the number at 0040:00F0,
// the first word of the BIOS data area's inter-application communication
// area, free for programs.
void AnnouncePicture(uint16_t number);

// ---- Heap (DOS memory blocks) ----------------------------------------------

// Allocates a block of at least `bytes` bytes at offset 0 of a fresh segment,
// in whole paragraphs; not cleared.  When the heap is exhausted the program
// ends with run-time error 203 at the place of the call.
Segment HeapAlloc(uint16_t bytes);
void HeapFree(Segment block, uint16_t bytes);

// ---- A block for the BIOS without the heap ---------------------------------

// Offset 0 of a segment of the program's own memory past its data, free for
// kFreeBlockBytes (on DOS: up to the stack): where a BIOS writes an
// information block (VBE's: 256 and 512 bytes) for a program that allocates
// no heap block.
constexpr uint16_t kFreeBlockBytes = 1024;
Segment FreeBlock();

// ---- Files -----------------------------------------------------------------
// Names are ASCIIZ in the current directory.  A failing call records its DOS
// error code; IoResult takes and clears it (0: no error since the last take).
// IoCheck ends the program with that code as run-time error if one is pending.

typedef uint16_t FileHandle;

FileHandle FileOpenRead(const char* name);                      // existing file, read-only access
FileHandle FileOpenWrite(const char* name);                     // existing file, read and write access, not truncated
FileHandle FileCreate(const char* name);                        // create or truncate, normal attributes
FileHandle FileCreateAs(const char* name, uint16_t attr);       // the same, with these kAttr* bits
uint16_t FileRead(FileHandle f, void* buffer, uint16_t count);  // count delivered
uint16_t FileReadFar(FileHandle f, Segment buffer, uint16_t count);    // into offset 0
uint16_t FileWrite(FileHandle f, const void* buffer, uint16_t count);  // count stored; 0 bytes: the file ends here
int32_t FileSize(FileHandle f);
void FileSeek(FileHandle f, int32_t position);
bool FileEof(FileHandle f);
void FileClose(FileHandle f);
void FileDelete(const char* name);
void FileRename(const char* from, const char* to);  // fails when `to` exists
uint16_t FileAttributes(const char* name);          // kAttr* bits; 0 and an error when it cannot be found
uint32_t DiskFreeBytes();                           // free on the current drive, as DOS reports it; 0 if it cannot
void DiskReset();  // DOS's buffers written out and dropped: the next read comes from the disk

uint16_t IoResult();
void IoCheck();

// Called by a program that writes files, before its first file call.  From
// then on, until it ends, a disk error that DOS asks the user about (its
// critical-error prompt) is asked as before, and when the answer is Ignore
// or Fail it is a pending error for IoResult (13h + the error DOS gives the
// prompt: 13h write-protected, 1Dh write fault, ...), also where DOS then
// reports the call done: FreeDOS writes out its buffers inside a close
// or a disk reset, and returns no error for a sector that failed.  Retry
// records nothing; Abort ends the program as it did.
extern "C" void CriticalErrorStart();  // C linkage: on DOS it is written in assembly

// DOS error codes the modules name.
constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kAttrReadOnly = 0x01;
constexpr uint16_t kAttrDirectory = 0x10;
constexpr uint16_t kRunErrorHeapOverflow = 203;
constexpr uint16_t kRunErrorReadPastEnd = 100;
