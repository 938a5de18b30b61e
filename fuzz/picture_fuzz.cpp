// libFuzzer target for the picture loader: every input is a VCFG.DAT.
//
// Each input is written as a file on the simulator's memory disk and
// loaded, inside a program run, into slot `sheet`, which lies between
// `scratch` and `work`.  Before the load all three 64 KiB blocks are
// filled with guard patterns.  After it:
//   - the run must not fault (a destroyed heap chain is a fault);
//   - scratch and work, and bytes 64,000..65,535 of sheet, hold their guards;
//   - a file of fewer than 897 bytes ends with run-time error 100 and
//     decodes nothing;
//   - any other file returns normally, leaves no file open and only the
//     three slots allocated, and gives exactly the image and palette that a
//     plain in-memory decoder gives.
// Half of the inputs (chosen by a hash of the input, so that every run of
// an input is the same) are loaded with short chunk reads: some reads of
// the picture data deliver fewer bytes than asked, none at all included,
// which the loader must accept without any change in the result.
// Anything else aborts, which libFuzzer reports as a finding.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../tests/gfx/pcx_reference.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "hostpc.h"

namespace {

constexpr size_t kBlock = 65536;
constexpr char kName[] = "VCFG.DAT";
constexpr unsigned kRunsPerReset = 5000;  // the console history only grows until a Reset

std::vector<uint8_t> Pattern(uint32_t seed) {
  std::vector<uint8_t> p(kBlock);
  uint32_t x = seed;
  for (uint8_t& b : p) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  return p;
}

const std::vector<uint8_t>& Guard(int slot) {
  static const std::vector<uint8_t> guards[3] = {Pattern(0x5C), Pattern(0x5E), Pattern(0x3C)};
  return guards[slot];
}

// Power-on, with the files on the simulator's memory disk (Reset turns it
// off): no host file system calls in the loop.
void ResetMachine() {
  host::Reset();
  host::UseMemoryDisk(true);
}

// FNV-1a over the input: the seed of its short-read schedule.
uint64_t Hash(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// The short chunk reads for a file of `size` bytes: read number (from the
// start of the load, the header being read 1) -> bytes delivered.  The
// loader's read loop is followed to know which reads fetch picture data,
// so that the exact reads of header, marker and palette are never cut.
std::vector<std::pair<unsigned, uint16_t>> ShortReads(uint64_t h, size_t size) {
  std::vector<std::pair<unsigned, uint16_t>> cuts;
  if (size < static_cast<size_t>(kPcxHeaderBytes + kPcxTrailerBytes) || (h & 1) == 0) return cuts;
  static const uint16_t kSizes[] = {0, 1, 2, 3, 127, 4321, 9998, 9999};
  const int64_t end = static_cast<int64_t>(size), dataEnd = end - kPcxTrailerBytes;
  int64_t position = kPcxHeaderBytes;
  uint64_t x = h >> 1;
  for (unsigned read = 2;; ++read) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    int64_t delivered = std::min<int64_t>(10000, end - position);
    if (read < 14 && (x >> 40) % 3 != 0) {
      const uint64_t pick = (x >> 20) % 9;
      const uint16_t limit = pick < 8 ? kSizes[pick] : static_cast<uint16_t>((x >> 44) % 10000);
      cuts.push_back({read, limit});
      delivered = std::min<int64_t>(delivered, limit);
    }
    position += delivered;
    if (position >= end || position >= dataEnd) break;
  }
  return cuts;
}

[[noreturn]] void Finding(const char* what, size_t size) {
  fprintf(stderr, "picture_fuzz: %s (file of %zu bytes)\n", what, size);
  abort();
}

void CheckBlock(Segment seg, size_t from, const std::vector<uint8_t>& expected, const char* what, size_t size) {
  const uint8_t* m = host::MemoryAt(seg, 0);
  if (memcmp(m + from, expected.data() + from, kBlock - from) == 0) return;
  for (size_t i = from; i < kBlock; ++i)
    if (m[i] != expected[i]) {
      fprintf(stderr, "picture_fuzz: %s: offset %zu holds %02X, expected %02X\n", what, i, m[i], expected[i]);
      break;
    }
  Finding(what, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned runs = 0;
  if (runs++ % kRunsPerReset == 0) ResetMachine();

  const std::string_view file(reinterpret_cast<const char*>(data), size);
  host::WriteHostFile(kName, file);

  const std::vector<std::pair<unsigned, uint16_t>> cuts = ShortReads(Hash(data, size), size);
  Segment slots[3] = {};
  const host::RunResult r = host::RunProgram([&] {
    ConClear();  // keeps the transcript that each run copies short
    AllocScratch();
    AllocSheet();
    AllocWork();
    slots[0] = scratch.segment;
    slots[1] = sheet.segment;
    slots[2] = work.segment;
    for (int i = 0; i < 3; ++i) memcpy(host::MemoryAt(slots[i], 0), Guard(i).data(), kBlock);
    for (const auto& [read, bytes] : cuts) host::ShortReadNth(read, bytes);
    LoadPicture(kName, sheet.segment);
  });

  if (!r.fault.empty()) {
    fprintf(stderr, "picture_fuzz: fault: %s\n", r.fault.c_str());
    Finding("the simulator caught a fault", size);
  }
  if (slots[2] == 0) Finding("the slots were not allocated", size);
  CheckBlock(slots[0], 0, Guard(0), "scratch (in front of the target) changed", size);
  CheckBlock(slots[2], 0, Guard(2), "work (behind the target) changed", size);

  if (size < static_cast<size_t>(kPcxHeaderBytes + kPcxTrailerBytes)) {
    if (r.returned || r.runError != 100 || r.exitCode != 100)
      Finding("a file too short did not end with error 100", size);
    CheckBlock(slots[1], 0, Guard(1), "a file too short changed the target", size);
    return 0;
  }

  if (!r.returned) {
    fprintf(stderr, "picture_fuzz: exit code %d, run-time error %u, %zu short reads\n", r.exitCode, r.runError,
            cuts.size());
    Finding("a complete file did not load", size);
  }
  if (r.filesLeftOpen != 0) Finding("the file was left open", size);
  if (r.heapBlocksLeft != 3) Finding("the chunk buffer was not released", size);
  CheckBlock(slots[1], 0, pcxref::Apply(Guard(1), file), "the target differs from the plain decoder", size);
  const std::vector<uint8_t> palette = pcxref::Palette(file);
  if (memcmp(loadedPalette.rgb, palette.data(), palette.size()) != 0) Finding("the palette differs", size);
  return 0;
}
