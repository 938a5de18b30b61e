// DOS memory blocks (INT 21h functions 48h and 49h): a chain of memory
// control blocks above the program, kept in the simulated memory itself as
// DOS keeps it, so a program that writes past the end of a block destroys the
// next header and is caught at its next heap call.  Blocks are not cleared.

#include <algorithm>

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

constexpr uint8_t kMiddle = 'M';
constexpr uint8_t kLast = 'Z';

struct Heap {
  uint32_t paragraphs = kDefaultHeapParagraphs;
  unsigned failIn = 0;  // the failIn-th HeapAlloc from now fails; 0: none
  uint32_t allocCount = 0;
};

Heap& H() {
  static Heap h;
  return h;
}

struct Mcb {
  Segment segment;  // of the header; the block starts one paragraph later
  uint8_t kind;
  uint16_t owner;  // 0: free
  uint16_t size;   // paragraphs after the header
};

Mcb ReadMcb(Segment m) { return {m, Peek8(m, 0), Peek16(m, 1), Peek16(m, 3)}; }

void WriteMcb(const Mcb& b) {
  Poke8(b.segment, 0, b.kind);
  Poke16(b.segment, 1, b.owner);
  Poke16(b.segment, 3, b.size);
}

uint32_t ArenaEnd() { return kHeapSegment + H().paragraphs; }

// The chain from the first header, or an empty list and a message when it
// is damaged.
std::vector<Mcb> Chain(std::string* problem) {
  std::vector<Mcb> chain;
  uint32_t m = kHeapSegment;
  for (;;) {
    const Mcb b = ReadMcb(static_cast<Segment>(m));
    const uint32_t next = m + 1 + b.size;
    const bool bad = (b.kind != kMiddle && b.kind != kLast) || next > ArenaEnd() ||
                     (b.kind == kLast && next != ArenaEnd()) || (b.kind == kMiddle && next == ArenaEnd());
    if (bad) {
      if (problem)
        *problem = "memory control block at " + internal::Hex(m, 4) +
                   "h destroyed (the program wrote past the end of the block in front of it)";
      return {};
    }
    chain.push_back(b);
    if (b.kind == kLast) return chain;
    m = next;
  }
}

std::vector<Mcb> IntactChain() {
  std::string problem;
  std::vector<Mcb> chain = Chain(&problem);
  if (chain.empty()) throw HostFault(problem);
  return chain;
}

void InitArena() {
  const uint32_t n = std::max<uint32_t>(H().paragraphs, 1);
  H().paragraphs = n;
  WriteMcb({kHeapSegment, kLast, 0, static_cast<uint16_t>(n - 1)});
}

uint16_t Paragraphs(uint16_t bytes) { return static_cast<uint16_t>((static_cast<uint32_t>(bytes) + 15) >> 4); }

}  // namespace

void SetHeapParagraphs(uint32_t paragraphs) {
  H().paragraphs = std::min<uint32_t>(paragraphs, 0xA000 - kHeapSegment);
  InitArena();
}

void FailHeapAllocNth(unsigned n) { H().failIn = n; }

void FillFreeHeap(uint8_t value) {
  for (const Mcb& b : IntactChain())
    if (b.owner == 0)
      for (uint32_t p = 0; p < b.size; ++p) FillMemory(static_cast<Segment>(b.segment + 1 + p), 0, 16, value);
}

uint16_t HeapLargestFree() {
  uint16_t largest = 0;
  for (const Mcb& b : IntactChain())
    if (b.owner == 0) largest = std::max(largest, b.size);
  return largest;
}

std::vector<HeapBlock> HeapBlocks() {
  std::vector<HeapBlock> blocks;
  for (const Mcb& b : IntactChain())
    if (b.owner != 0) blocks.push_back({static_cast<Segment>(b.segment + 1), b.size});
  return blocks;
}

uint32_t HeapAllocCount() { return H().allocCount; }

std::string internal::HeapChainProblem() {
  std::string problem;
  Chain(&problem);
  return problem;
}

void internal::HeapProgramStart() { InitArena(); }

void internal::ResetHeap() {
  H() = Heap{};
  InitArena();
}

}  // namespace host

Segment HeapAlloc(uint16_t bytes) {
  host::internal::DosBreakCheck();
  host::Heap& h = host::H();
  ++h.allocCount;
  const std::vector<host::Mcb> chain = host::IntactChain();
  const uint16_t need = host::Paragraphs(bytes);
  const bool injected = h.failIn != 0 && --h.failIn == 0;
  if (!injected) {
    for (host::Mcb b : chain) {  // first fit
      if (b.owner != 0 || b.size < need) continue;
      if (b.size > need) {
        host::WriteMcb(
            {static_cast<Segment>(b.segment + 1 + need), b.kind, 0, static_cast<uint16_t>(b.size - need - 1)});
        b.kind = host::kMiddle;
        b.size = need;
      }
      b.owner = host::kProgramSegment;
      host::WriteMcb(b);
      return static_cast<Segment>(b.segment + 1);
    }
  }
  RunError(kRunErrorHeapOverflow);
}

void HeapFree(Segment block, uint16_t bytes) {
  host::internal::DosBreakCheck();
  std::vector<host::Mcb> chain = host::IntactChain();
  auto it = std::find_if(chain.begin(), chain.end(),
                         [block](const host::Mcb& b) { return b.owner != 0 && b.segment + 1 == block; });
  if (it == chain.end())
    throw host::HostFault("HeapFree of segment " + host::internal::Hex(block, 4) +
                          "h, which is not an allocated block");
  if (it->size != host::Paragraphs(bytes))
    throw host::HostFault("HeapFree of segment " + host::internal::Hex(block, 4) + "h with " + std::to_string(bytes) +
                          " bytes; it was allocated with " + std::to_string(it->size) + " paragraphs");
  it->owner = 0;
  // Merge runs of free blocks, as DOS does when it next walks the chain.
  std::vector<host::Mcb> merged;
  for (const host::Mcb& b : chain) {
    if (!merged.empty() && merged.back().owner == 0 && b.owner == 0) {
      merged.back().size = static_cast<uint16_t>(merged.back().size + 1 + b.size);
      merged.back().kind = b.kind;
    } else {
      merged.push_back(b);
    }
  }
  for (const host::Mcb& b : merged) host::WriteMcb(b);
}

// In the program's own segment, whose simulated memory the host's program
// leaves unused (its data lives in host memory): offset E000h, below where
// a .COM's stack would be.
Segment FreeBlock() { return static_cast<Segment>(host::kProgramSegment + 0x0E00); }
