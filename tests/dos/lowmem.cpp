// LOWMEM PARAS PROGRAM [ARGS]: runs PROGRAM (a file name with its extension)
// with little free memory.  It takes all free conventional memory except
// what a .COM program needs for its copy of the environment and its own
// 64 KiB block, plus PARAS paragraphs: what the program can then allocate
// after it has shrunk its block to 64 KiB.  LOWMEM -PARAS PROGRAM leaves
// the program a block of only PARAS paragraphs in all, short of 64 KiB, and
// holds the 64 KiB right past that block itself, filled with a pattern: all
// that the program's segment reaches past its block.  The environment copy
// is taken to be as large as LOWMEM's own; DOS appends the program's path to
// it, so a long program name may cost a paragraph.  Ends with the program's
// own exit code; 255 when there is not that much memory, 254 when the
// program cannot be started, 253 when the memory past its short block
// changed (but for what DOS puts on top of a .COM's stack).
#include "tools/dos/tool.h"

namespace {

constexpr uint8_t kDos = 0x21;
constexpr uint16_t kComParagraphs = 0x1000;  // what the programs keep at start
constexpr uint16_t kEnvironmentSegment = 0x2c;
constexpr uint16_t kCanaryParagraphs = 0x1000;  // 64 KiB past a short block
constexpr uint32_t kCanary = 0x5AA5C33Cu;

char program[128];
char commandTail[128];  // length, characters, CR

struct [[gnu::packed]] ExecBlock {
  uint16_t environment;  // 0: a copy of ours
  uint16_t tailOffset, tailSegment;
  uint16_t fcb1Offset, fcb1Segment;
  uint16_t fcb2Offset, fcb2Segment;
};
ExecBlock exec;

uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uint32_t>(p)); }

// The size in paragraphs of the block at `segment`, from its memory control
// block just below it.
uint16_t BlockParagraphs(Segment segment) { return FarPeek16(static_cast<Segment>(segment - 1), 3); }

// A block of `paragraphs` from DOS; 0 when there is none that large, and
// then `largest` says how many paragraphs DOS could give.
Segment Allocate(uint16_t paragraphs, uint16_t& largest) {
  BiosRegs r;
  InitRegs(r);
  r.ah = 0x48;
  r.bx = paragraphs;
  IntCall(kDos, r, r);
  largest = r.bx;
  return (r.eflags & kCarryFlag) ? 0 : r.ax;
}

Segment Allocate(uint16_t paragraphs) {
  uint16_t largest;
  return Allocate(paragraphs, largest);
}

// The largest block DOS could give now, in paragraphs.
uint16_t Largest() {
  uint16_t largest;
  Allocate(0xffff, largest);  // fails, and tells the largest free block
  return largest;
}

void Release(Segment block) {
  BiosRegs r;
  InitRegs(r);
  r.ah = 0x49;
  r.es = block;
  IntCall(kDos, r, r);
}

// Whether the canary is as it was filled, but for what DOS itself puts on
// top of the stack it starts a .COM with, at the top of the program's
// segment (up to 8 bytes, ending at offset FFFFh, in the canary when the
// block is short): the return address to the PSP and the far address DOS
// returns to the program through.
bool CanaryIntact(Segment canary) {
  uint32_t lowest = 0xFFFFFFFF, highest = 0;
  for (uint32_t off = 0; off < 65536; ++off) {
    const uint8_t expected = static_cast<uint8_t>(kCanary >> (8 * (off & 3)));
    if (FarPeek8(canary, static_cast<uint16_t>(off)) == expected) continue;
    if (off < lowest) lowest = off;
    highest = off;
  }
  return lowest > highest || ((highest & 15) == 15 && highest - lowest < 8);
}

}  // namespace

extern "C" void LowMemMain() {
  const char* words[kMaxWords];
  uint16_t paras;
  if (CommandWords(words) < 2) ExitProgram(255);
  const bool shortBlock = words[0][0] == '-';
  if (!ParseDecimal(words[0] + shortBlock, paras)) ExitProgram(255);
  uint8_t i = 0;
  for (; words[1][i]; ++i) program[i] = words[1][i];
  program[i] = 0;
  const char* args = CommandRest(2);
  uint8_t n = 0;
  if (*args) {
    commandTail[1 + n++] = ' ';
    while (*args && n < 125) commandTail[1 + n++] = *args++;
  }
  commandTail[0] = static_cast<char>(n);
  commandTail[1 + n] = '\r';

  const Segment self = OwnSegment();
  const uint16_t largest = Largest();
  // The rest of the free block after ours: the program's environment copy
  // (about the size of ours) and its block, each behind a control block,
  // then the control block of what stays free behind its shrunk block.
  const uint32_t environment = BlockParagraphs(FarPeek16(self, kEnvironmentSegment));
  const uint32_t keep = 1 + environment + 1 + (shortBlock ? paras : kComParagraphs + 1 + paras);
  if (largest <= keep) ExitProgram(255);
  Segment canary = 0;
  if (shortBlock) {
    // From the bottom of the free block: a hole for the environment copy
    // and the program, the canary right behind it, and the rest held, so
    // that the hole is the largest free block and the program's block ends
    // where the canary begins.
    if (largest <= keep + 1 + kCanaryParagraphs) ExitProgram(255);
    const Segment hole = Allocate(static_cast<uint16_t>(keep - 1));
    canary = Allocate(kCanaryParagraphs);
    const uint16_t rest = Largest();
    if (hole == 0 || canary == 0 || (rest != 0 && Allocate(rest) == 0)) ExitProgram(255);
    FarFill32(canary, kCanary, 0x4000);
    Release(hole);
  } else if (Allocate(static_cast<uint16_t>(largest - keep)) == 0) {
    ExitProgram(255);
  }

  BiosRegs r;
  exec.environment = 0;
  exec.tailOffset = Near(commandTail);
  exec.tailSegment = self;
  exec.fcb1Offset = 0x5c;
  exec.fcb1Segment = self;
  exec.fcb2Offset = 0x6c;
  exec.fcb2Segment = self;
  InitRegs(r);
  r.ax = 0x4b00;
  r.dx = Near(program);
  r.bx = Near(&exec);
  IntCall(kDos, r, r);
  if (r.eflags & kCarryFlag) ExitProgram(254);
  InitRegs(r);
  r.ah = 0x4d;
  IntCall(kDos, r, r);
  if (canary != 0 && !CanaryIntact(canary)) ExitProgram(253);
  ExitProgram(r.al);
}
