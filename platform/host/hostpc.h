// The simulated PC behind the host build: what tests (and host tools such as
// a previewer) may set up, drive and examine.  The modules see only
// platform.h; this header is for host-side code.
//
// The machine: 1 MiB + 64 KiB of memory (hw.h); a VGA with its DAC, its
// input status register and the video BIOS set-mode function; a VBE BIOS
// answering from an AdapterProfile; the 80x25 text screen at B800h with the
// console services; a scripted keyboard; DOS memory blocks; DOS files in a
// host directory; and program end as an event a test catches.
//
// Call Reset() before each test: it puts every part back to power-on.
#pragma once

#include <stdint.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_profile.h"
#include "platform.h"
#include "platform/vga.h"

namespace host {

// Puts the whole machine to its power-on state: memory filled with the
// power-on pattern, text mode 03h with a blank screen in attribute 07h, the
// power-on DAC, the clock at 0, StandardProfile() as the adapter, an empty
// heap of full size, no open files and no file faults in a fresh empty
// working directory, no keys, empty logs, no hooks, the coprocessor's
// control word 037Fh.
void Reset();

// ---- Program runs ----------------------------------------------------------

// Thrown by ExitProgram (and so by RunError) to end the run.
struct ProgramExit : std::exception {
  explicit ProgramExit(uint8_t c, bool brk = false) : code(c), byBreak(brk) {}
  const char* what() const noexcept override { return "the program ended (ExitProgram)"; }
  uint8_t code;
  bool byBreak;  // DOS ended it for a break (Ctrl-C, Ctrl-Break)
};

// Thrown when the simulator finds the program doing what real DOS could not
// go on with (key script exhausted, a destroyed memory block chain, a call
// nothing here simulates).
struct HostFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RunResult {
  int exitCode = 0;                     // the program's exit code; -1 after a fault
  bool returned = false;                // the entry returned instead of calling ExitProgram
  uint16_t runError = 0;                // N of the "Runtime error N" report, 0 without one
  bool endedByBreak = false;            // DOS ended the program for a break key
  std::string fault;                    // HostFault message, empty without one
  std::vector<std::string> transcript;  // Transcript() at the end
  std::string output;                   // RedirectedOutput() at the end
  uint32_t framesShown = 0;             // copies to VGA memory during the run
  uint32_t retracesSeen = 0;            // retrace starts the program saw during the run
  size_t heapBlocksLeft = 0;            // blocks still allocated at the end
  size_t filesLeftOpen = 0;             // handles still open at the end (closed afterwards, as DOS does)
};

// Runs one program as DOS would start it: a fresh heap, no open files, no
// pending I/O error, the console's attribute taken anew from the screen.
// Everything else (memory, screen, DAC, clock, files, keys, adapter) is as
// the test left it.  Entry points: DetectMain, SetupMain.
RunResult RunProgram(const std::function<void()>& entry);

// ---- Coprocessor -----------------------------------------------------------
// The x87 control word the machine hands the next program: what the BIOS or
// the program before left (Reset: FNINIT's 037Fh, every exception masked).
// While a program runs, the control word it has is the host's own
// floating-point state: its exception masks and rounding control in the SSE
// unit's MXCSR as well as in the host x87's control word, its precision
// control in the x87's alone (the SSE unit, which computes the host's
// doubles, has none).  An exception it leaves unmasked then traps on the
// host as on a 387, and the run ends with a fault (on a PC the coprocessor
// error would come back without end).  The start-up (RunProgram) sets the
// coprocessor up as crt0.S does; the harness's own state is put back after
// the run.

constexpr uint16_t kFpuInitControlWord = 0x037F;  // what FNINIT loads
void SetFpuControlWord(uint16_t controlWord);     // for the next program
uint16_t FpuControlWord();  // the one the last program left (the next one's, until SetFpuControlWord)

// ---- Memory ----------------------------------------------------------------

constexpr Segment kProgramSegment = 0x0800;  // PSP of the .COM; DS = ES = this
uint8_t PowerOnByte(uint32_t linear);        // what Reset puts at a linear address
void PokeBytes(Segment seg, uint16_t off, std::string_view bytes);
std::vector<uint8_t> PeekBytes(Segment seg, uint16_t off, size_t count);
void FillMemory(Segment seg, uint16_t off, size_t count, uint8_t value);

// ---- Video: modes, VBE, INT 10h log, frames --------------------------------

void SetAdapter(const AdapterProfile& profile);
const AdapterProfile& Adapter();
uint8_t VideoMode();  // the last mode set through INT 10h AH=00h (03h at power-on)

// No VGA (an EGA, CGA or Hercules card, or none, as on QEMU's -vga none):
// INT 10h AX=1A00h (display combination) goes unanswered, and port 3DAh
// reads FFh, as where no card answers.  Reset puts the VGA back.
void RemoveVga();
// From now on port 3DAh reads `value` whatever the clock (a retrace that
// never comes: 00h, or a retrace bit that never clears: FFh).
void FreezeInputStatus(uint8_t value);

struct IntEvent {
  uint8_t vector;
  BiosRegs in, out;
};
const std::vector<IntEvent>& IntLog();  // every IntCall, in order
void ClearIntLog();
// Called after every IntCall with its event, once it is logged: a test sees
// what else has happened by the time of one BIOS call.
void SetIntHook(std::function<void(const IntEvent&)> hook);

const uint8_t* Screen();  // the 64,000 pixel bytes at A000:0000

// Called after every block copy to A000h with the 64,000 screen bytes and
// the 768 DAC bytes (red, green, blue of entry 0 first).
using FrameHook = std::function<void(const uint8_t* pixels, const uint8_t* dac)>;
void SetFrameHook(FrameHook hook);
uint32_t FramesShown();  // block copies to A000h since Reset

// Called whenever the program sees a retrace start (see RetracesSeen), for
// a viewer that wants palette-only changes such as a fade as well.
void SetRetraceHook(std::function<void()> hook);

// ---- VBE modes, the linear frame buffer and the window ----------------------
// 4F02h sets a mode the adapter profile answers for (AX = 004Fh and a
// block saying supported; with BX bit 14 also a linear frame buffer), unless
// RefuseSetMode says otherwise; the video memory (the controller block's
// size, 16 MiB without one) is then cleared (not with bit 15) and appears at
// the block's frame buffer address, where LinearCopy32 reaches it.  4F05h
// moves window A (the block's segment A) over it in steps of the block's
// granularity.  Setting a mode through INT 10h AH=00h ends the VBE mode.

// 4F02h for `mode` answers `ax` (say 014Fh) and sets nothing.
void RefuseSetMode(uint16_t mode, uint16_t ax);
// The VBE mode set (without the bits of BX above the number), -1 for none.
int VbeMode();
bool VbeLinear();  // set with the linear frame buffer (BX bit 14)
const std::vector<uint8_t>& VideoMemory();
uint16_t WindowPosition();  // window A's position, in granularity steps

// The processor in virtual 8086 mode (a memory manager loaded):
// BeginLinear says false, and LinearCopy32 then faults.
void SetVirtual8086(bool on);

// What the screen shows now, as a monitor would: the mode set last, read
// from the video memory by the layout its block describes (VBE 3.0 with the
// linear frame buffer: the lin* fields), from the top left; mode 13h from
// A000h.  Empty (width 0) in text mode.
struct Picture {
  int width = 0, height = 0;
  int bitsPerPixel = 0;         // 8: `pixels` holds a palette index a pixel, `dac` the colours
  uint8_t sizes[3] = {};        // else: the bits of red, green and blue ...
  std::vector<uint8_t> pixels;  // ... and 3 bytes a pixel, each a component's own value (0 .. 2^size - 1)
  std::vector<uint8_t> dac;     // 768 bytes, 6 bits each
};
Picture ShownPicture();

// Called by AnnouncePicture with its number (a test runner's signal).
void SetAnnounceHook(std::function<void(uint16_t)> hook);
const std::vector<uint16_t>& Announced();  // every number announced since Reset

// ---- Command line and BIOS timer -------------------------------------------

// The command tail the next program run gets (DOS's PSP 80h), e.g. " /ALL".
void SetCommandTail(const std::string& tail);
// The BIOS timer runs at 1,193,182 / 65,536 ticks a second of ClockNs().
constexpr uint64_t kTickNs = 54'925'494;

// ---- DAC -------------------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
const uint8_t* Dac();  // 768 bytes
Rgb DacEntry(uint8_t index);
void PokeDacEntry(uint8_t index, Rgb colour);  // test set-up, not logged
std::vector<uint8_t> DefaultPalette13h();      // what setting mode 13h loads

struct PortEvent {
  uint16_t port;
  bool out;  // true: Out8, false: In8
  uint8_t value;
  bool operator==(const PortEvent&) const = default;
};
// Every port access in order, except reads of 3DAh, which are only counted
// (StatusReads) unless LogStatusReads(true).
const std::vector<PortEvent>& PortLog();
void ClearPortLog();
void LogStatusReads(bool on);

// ---- Clock and retrace -----------------------------------------------------
// One frame lasts 1 s / 70.09 Hz; its last kRetraceNs are the vertical
// retrace (port 3DAh bit 3 set).  Retrace k starts at (k+1) * kFrameNs -
// kRetraceNs.  Every port access advances the clock by kPortAccessNs, every
// KeyWaiting by kKeyPollNs; nothing else takes time.

constexpr uint64_t kFrameNs = 14'267'370;
constexpr uint64_t kRetraceNs = 635'600;  // 20 lines of 31.78 us
constexpr uint64_t kPortAccessNs = 1'000;
constexpr uint64_t kKeyPollNs = 1'000;

uint64_t ClockNs();
void SetClockNs(uint64_t ns);
void AdvanceClockNs(uint64_t ns);
bool ClockInRetrace();      // at the current clock (reads no port)
void StartInsideRetrace();  // clock forward to the middle of the coming retrace (unchanged when inside one)
uint64_t FramesElapsed();   // retrace starts the clock has passed
uint32_t RetracesSeen();    // 3DAh reads with bit 3 set right after one with it clear
uint64_t StatusReads();     // reads of 3DAh

// ---- Console ---------------------------------------------------------------

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t ch, attr;
  bool operator==(const Cell&) const = default;
};
Cell ScreenCell(int row, int col);  // from B800h
int CursorRow();
int CursorColumn();
void SetCursor(int row, int col);
void PutText(int row, int col, std::string_view text, uint8_t attr);  // test set-up of the screen
void SetScreenAttribute(uint8_t attr);  // blank screen in `attr`, the colours a program then starts with
uint8_t TextAttribute();                // the console's current attribute

// The lines scrolled off the screen since it was last cleared, then the 25
// screen lines; trailing blanks trimmed, trailing empty lines dropped.
std::vector<std::string> Transcript();
std::string TranscriptText();  // Transcript() joined, each line ended by '\n'
// Every byte given to the console since Reset, line ends as '\n', whatever
// was cleared or scrolled away since.
const std::string& ConsoleHistory();

// Standard output redirected to a file (PROG.COM > OUT.TXT): console text
// and line ends (CR LF) go to RedirectedOutput() instead of the screen.
void SetOutputRedirected(bool on);
const std::string& RedirectedOutput();

// ---- Keyboard --------------------------------------------------------------

// Extended keys as DOS delivers them: 0, then the scan code.
inline const std::string kKeyUp{"\0\x48", 2};
inline const std::string kKeyDown{"\0\x50", 2};
inline const std::string kKeyLeft{"\0\x4B", 2};
inline const std::string kKeyRight{"\0\x4D", 2};
inline const std::string kKeyEnter{"\r"};
inline const std::string kKeyEsc{"\x1B"};

// Appends bytes to the key script, available at once or only when `frames`
// more retrace starts have passed on the clock (a key pressed later).
void QueueKeys(std::string_view bytes);
void QueueKeysAfterFrames(uint64_t frames, std::string_view bytes);
size_t KeysLeft();
uint64_t KeysRead();

// Standard input redirected from a file (PROG.COM < KEYS.BIN): the script is
// the file's bytes, and its end is the file's end, which a program that
// called KeyboardStart sees (its KeyRead gives Esc from then on); break keys
// are not looked for in it.
void SetInputRedirected(bool on);

// The run ends with a "key script exhausted" fault when the script is empty
// and the program polls KeyWaiting `polls` times in a row, or for `ns` of
// simulated time, without a key; KeyRead with nothing left faults at once.
void SetKeyPatience(uint64_t polls, uint64_t ns);

// ---- Break keys ------------------------------------------------------------
// DOS's break checking, on from Reset (BREAK ON, as FreeDOS starts): every
// DOS service call (files, memory blocks, key reads) then first looks for a
// break, a Ctrl-C (03h) typed and waiting at the head of the script or the
// BIOS's Ctrl-Break flag, echoes "^C" and a line end on the console and ends
// the program (RunResult::endedByBreak, exit code 0).  Ctrl-Break, once it is
// typed, sets that flag (the console driver drops the word it leaves in the
// BIOS's buffer); while the flag is set, a console read gets Ctrl-C and the
// typed keys stay unread.

void SetBreakChecking(bool on);
bool BreakChecking();
bool CtrlBreakFlag();
// Ctrl-Break typed once `frames` more retrace starts have passed (0: now), after the keys queued so far.
void QueueCtrlBreakAfterFrames(uint64_t frames);

// ---- Heap (DOS memory blocks) ----------------------------------------------
// The arena starts right above the program's 64 KiB, at kHeapSegment, and
// is a DOS memory control block chain: each block has a one-paragraph header
// in front of it, allocation is first fit, freed neighbours merge.

constexpr Segment kHeapSegment = kProgramSegment + 0x1000;
constexpr uint32_t kDefaultHeapParagraphs = 0xA000 - kHeapSegment;  // up to 640 KiB

// Sets the arena size in paragraphs, headers included (so two 64 KiB slots
// need 2 * 4097), and frees every block.
void SetHeapParagraphs(uint32_t paragraphs);
void FailHeapAllocNth(unsigned n);  // the n-th HeapAlloc from now finds no memory (1 = the next)
void FillFreeHeap(uint8_t value);   // contents of every free block, which the next allocations get
uint16_t HeapLargestFree();         // paragraphs of the largest free block

struct HeapBlock {
  Segment segment;
  uint16_t paragraphs;
  bool operator==(const HeapBlock&) const = default;
};
std::vector<HeapBlock> HeapBlocks();  // allocated blocks, in address order
uint32_t HeapAllocCount();            // HeapAlloc calls since Reset

// ---- Files -----------------------------------------------------------------
// DOS files are host files in the working directory (or on the memory disk);
// names match host names ignoring case, new names are created in upper case.
// A host file without its owner write bit is read-only to DOS.

void SetFileDirectory(const std::string& path);
// Keeps the files in memory instead (no directories, no host file system
// calls): for the fuzzer and the benchmarks.  Reset turns it off.
void UseMemoryDisk(bool on);
const std::string& FileDirectory();
std::string HostPath(const std::string& name);  // the host file a DOS name refers to (existing or new)
void WriteHostFile(const std::string& name, std::string_view bytes, bool readOnly = false);
bool HostFileExists(const std::string& name);
std::string ReadHostFile(const std::string& name);  // empty when missing
void SetHostReadOnly(const std::string& name, bool readOnly);

enum class FileOp {
  Open,
  Create,
  Read,
  Write,
  Seek,
  Size,
  Eof,
  Close,
  Rename,
  Delete,
  Attributes,
  DiskFree,
  DiskReset
};

// The n-th call of `op` from now (1 = the next) fails with DOS error `code`.
void FailNth(FileOp op, unsigned n, uint16_t code);
// The n-th read from now delivers at most `bytes` bytes, without an error.
void ShortReadNth(unsigned n, uint16_t bytes);
// The n-th write from now stores at most `bytes` bytes, without an error (a full disk).
void ShortWriteNth(unsigned n, uint16_t bytes);
// The disk has `bytes` free from now on: writes that make files longer use
// it up (storing what fits, without an error), files cut short or deleted
// give it back.  DiskFreeBytes answers it; DiskFreeLeft() shows it.
void SetDiskFreeBytes(uint64_t bytes);
uint64_t DiskFreeLeft();  // UINT64_MAX: no limit set

// The lies some DOSes tell (DOSBox's FAT driver and its mounted host folders):
// the n-th write from now reports every byte stored and stores none;
void LoseWriteNth(unsigned n);
// read-only files open for writing and are replaced by a create, and keep
// the attribute, which FileAttributes reports;
void LetReadOnlyFilesBeWritten(bool on);
// DiskFreeBytes answers `bytes` whatever the disk holds.
void ClaimDiskFreeBytes(uint32_t bytes);
// The n-th write from now reaches only DOS's buffers (FreeDOS on a
// write-protected disk, the error ignored): reads see it until DiskReset
// drops the buffers, and the file is then as the disk still holds it.
void BufferWriteNth(unsigned n);
// The n-th call of `op` from now meets a disk error that DOS asks the user
// about, answered Fail (or Ignore), and reports the call done all the same,
// as FreeDOS does for a sector of its buffers that it writes out inside a
// close or a disk reset; the files hold what they would (no FAT is
// modelled).  A program that called CriticalErrorStart finds kDosWriteFault
// pending (IoResult).
void AskedDiskErrorNth(FileOp op, unsigned n);

// Power loss: after `n` more file service calls the machine stops; the next
// call throws PowerLost and what the files hold stays as it is.  Each file
// service (including DiskFreeBytes and FileAttributes) counts as one call.
struct PowerLost : HostFault {
  PowerLost() : HostFault("the power went") {}
};
void LosePowerAfterCalls(uint64_t n);
uint64_t FileCallCount();  // file service calls since Reset
// Power loss inside the calls, between the disk's sector writes: from now on
// a file's writes stay in DOS's buffers and reach the disk in FreeDOS's
// order, each step one sector write: DiskReset writes the data of the files
// open for writing; a close writes the file's directory entry (its length)
// first, then data still in the buffers; a create or a delete is one write
// at once.  A file longer on the disk than the data written there reads on
// into the rest of its sector (zeros on a fresh disk).  After `n` more
// sector writes the next throws PowerLost.  (No clusters: the length and the
// data are the steps modelled.)
void LosePowerAfterDiskWrites(uint64_t n);

struct FileEvent {
  FileOp op;
  std::string name;   // open, create, rename (from), delete
  FileHandle handle;  // the handle used or returned (FFFFh after a failed open)
  uint32_t count;     // bytes asked (read, write) or position (seek)
  uint32_t result;    // bytes delivered or stored, size, Eof answer
  uint16_t error;     // DOS error code of this call, 0 when it succeeded
};
const std::vector<FileEvent>& FileLog();
void ClearFileLog();
size_t OpenFileCount();
uint16_t PendingIoError();  // what IoResult would return, without taking it

constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyOpenFiles = 4;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosWriteFault = 0x1D;
constexpr FileHandle kNoHandle = 0xFFFF;  // what a failed open returns

}  // namespace host
