// libFuzzer target for the picture loader: every input is a VCFG.DAT.
//
// Each input is written as a file in the simulator's working directory (a
// fresh temporary directory of this process, on tmpfs where there is one)
// and loaded, inside a program run, into slot `sheet`, which lies between
// `scratch` and `work`.  Before the load all three 64 KiB blocks are filled
// with guard patterns.  After it:
//   - the run must not fault (a destroyed heap chain is a fault);
//   - scratch and work, and bytes 64,000..65,535 of sheet, hold their guards;
//   - a file of fewer than 897 bytes ends with run-time error 100 and
//     decodes nothing;
//   - any other file returns normally, leaves no file open and only the
//     three slots allocated, and gives exactly the image and palette that a
//     plain in-memory decoder gives.
// Anything else aborts, which libFuzzer reports as a finding.
//
// PICTURE_FUZZ_ALLOW=zero-count-at-chunk-end accepts one known deviation
// while it is open: a C0h that is the last byte of a 10,000-byte chunk
// leaves no count pending, so the next chunk's first byte is decoded as a
// byte of its own instead of being consumed as the value of that empty run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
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

std::string directory;
bool allowZeroCountAtChunkEnd = false;

// The plain decoder, or with the accepted deviation the same decoding in
// which a C0h at the end of a chunk consumes nothing.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& before, std::string_view file) {
  if (!allowZeroCountAtChunkEnd) return pcxref::Apply(before, file);
  std::vector<uint8_t> out;
  const long end = static_cast<long>(file.size()) - pcxref::kTrailer;
  for (long i = pcxref::kHeader; i < end; ++i) {
    const uint8_t b = static_cast<uint8_t>(file[i]);
    const bool chunkEnd = (i - pcxref::kHeader + 1) % 10000 == 0;
    if (b < 0xC0) out.push_back(b);
    else if (b == 0xC0 && chunkEnd) continue;
    else if (++i < end) out.insert(out.end(), b - 0xC0, static_cast<uint8_t>(file[i]));
  }
  std::vector<uint8_t> after = before;
  std::copy_n(out.begin(), std::min<size_t>(out.size(), pcxref::kImage), after.begin());
  return after;
}

void ResetMachine() {
  host::Reset();
  host::SetFileDirectory(directory);
}

void Init() {
  const char* allow = getenv("PICTURE_FUZZ_ALLOW");
  allowZeroCountAtChunkEnd = allow && strstr(allow, "zero-count-at-chunk-end");
  const char* base = nullptr;
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) base = "/dev/shm";
  if (!base) base = getenv("TMPDIR");
  if (!base) base = "/tmp";
  std::string pattern = std::string(base) + "/picture-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("mkdtemp");
    abort();
  }
  directory = pattern;
  atexit([] {
    remove((directory + "/" + kName).c_str());
    rmdir(directory.c_str());
  });
  ResetMachine();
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
  if (runs == 0) Init();
  if (++runs % kRunsPerReset == 0) ResetMachine();

  const std::string_view file(reinterpret_cast<const char*>(data), size);
  host::WriteHostFile(kName, file);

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
    LoadPicture(kName, sheet.segment);
  });

  if (!r.fault.empty()) {
    fprintf(stderr, "picture_fuzz: fault: %s\n", r.fault.c_str());
    Finding("the simulator caught a fault", size);
  }
  if (slots[2] == 0) Finding("the slots were not allocated", size);
  CheckBlock(slots[0], 0, Guard(0), "scratch (in front of the target) changed", size);
  CheckBlock(slots[2], 0, Guard(2), "work (behind the target) changed", size);

  if (size < static_cast<size_t>(pcxref::kHeader + pcxref::kTrailer)) {
    if (r.returned || r.runError != 100 || r.exitCode != 100) Finding("a file too short did not end with error 100", size);
    CheckBlock(slots[1], 0, Guard(1), "a file too short changed the target", size);
    return 0;
  }

  if (!r.returned) {
    fprintf(stderr, "picture_fuzz: exit code %d, run-time error %u\n", r.exitCode, r.runError);
    Finding("a complete file did not load", size);
  }
  if (r.filesLeftOpen != 0) Finding("the file was left open", size);
  if (r.heapBlocksLeft != 3) Finding("the chunk buffer was not released", size);
  CheckBlock(slots[1], 0, Expected(Guard(1), file), "the target differs from the plain decoder", size);
  const std::vector<uint8_t> palette = pcxref::Palette(file);
  if (memcmp(loadedPalette.rgb, palette.data(), palette.size()) != 0) Finding("the palette differs", size);
  return 0;
}
