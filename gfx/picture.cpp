#include "gfx/picture.h"

#include "gfx/pcx.h"
#include "gfx/screen.h"

Palette loadedPalette;

namespace {

constexpr uint32_t kFewestUntested = 16;  // codes worth a pass of the untested loop

// Decode state, carried from one chunk to the next.
uint16_t outIndex;  // offset in the target of the next pixel
// A run whose count byte ended the last chunk: its value byte starts the
// next one.  Kept apart from the count, since a count of 0 (byte C0h) must
// still consume its value.
bool runPending;
uint8_t pending;
Segment chunk;  // the chunk buffer, only during a load

// Decodes the valid bytes of the chunk buffer into the target, reading the
// chunk through the source segment and writing through the target segment.
// Pixels past the 64,000 of the image are dropped, so overlong data never
// reach the bytes past the image.
void DecodeChunk(Segment target, uint16_t valid) {
  SelectSource(chunk);
  SelectTarget(target);
  uint32_t out = outIndex, i = 0;
  // Writes `count` pixels of `value` at `out`, as many as the image has room for.
  auto run = [&out](uint8_t value, uint32_t count) {
    const uint32_t room = kImageBytes - out;
    if (count > room) count = room;
    FillTarget8(out, value, count);
    out += count;
  };
  if (runPending && valid != 0) {
    run(static_cast<uint8_t>(Source8At<0>(i++)), pending);
    runPending = false;
  }
  // Most of a chunk goes through a loop without limit tests: a code reads
  // at least one byte and writes at most 63 pixels, so `tokens` codes can
  // neither meet the chunk's end between a count and its value nor pass the
  // image's end.  The rest, near either end, takes the tested loop below.
  for (;;) {
    const uint32_t codes = i + 1 < valid ? valid - 1 - i : 0;
    const uint32_t room = (kImageBytes - out) / kPcxMaxRun;  // out never passes the image's end
    const uint32_t tokens = codes < room ? codes : room;
    if (tokens < kFewestUntested) break;
    const uint32_t stop = i + tokens;
    do {
      const uint32_t b = Source8At<0>(i++);
      if (b < kPcxRunFlag) {
        SetTarget8At<0>(out++, static_cast<uint8_t>(b));
        continue;
      }
      const uint32_t count = b - kPcxRunFlag;
      FillTarget8(out, static_cast<uint8_t>(Source8At<0>(i++)), count);
      out += count;
    } while (i < stop);
  }
  while (i < valid) {
    const uint32_t b = Source8At<0>(i++);
    if (b < kPcxRunFlag) {
      if (out < kImageBytes) SetTarget8At<0>(out++, static_cast<uint8_t>(b));
      continue;
    }
    if (i == valid) {
      pending = static_cast<uint8_t>(b - kPcxRunFlag);
      runPending = true;
      break;
    }
    run(static_cast<uint8_t>(Source8At<0>(i++)), b - kPcxRunFlag);
  }
  outIndex = static_cast<uint16_t>(out);
}

void ReadExactly(FileHandle f, void* buffer, uint16_t count) {
  const uint16_t n = FileRead(f, buffer, count);
  IoCheck();
  if (n != count) RunError(kRunErrorReadPastEnd);
}

}  // namespace

bool FileExists(const char* name) {
  IoResult();  // start from a clean error state
  const FileHandle f = FileOpenRead(name);
  bool found = IoResult() == 0;
  if (found) {
    FileClose(f);
    found = IoResult() == 0;
  }
  return found && name[0] != 0;
}

void LoadPicture(const char* name, Segment target) {
  if (!FileExists(name)) return;
  outIndex = 0;
  runPending = false;

  const FileHandle f = FileOpenRead(name);
  IoCheck();
  const int32_t size = FileSize(f);
  IoCheck();
  const int32_t dataEnd = size - kPcxTrailerBytes;

  chunk = HeapAlloc(kChunkBytes);

  const uint16_t header = FileReadFar(f, chunk, kPcxHeaderBytes);
  IoCheck();
  if (header != kPcxHeaderBytes) RunError(kRunErrorReadPastEnd);
  // A file with a header but no room for the trailer behind it cannot be
  // decoded; it fails like a file too short for its header.
  if (dataEnd < kPcxHeaderBytes) RunError(kRunErrorReadPastEnd);
  int32_t position = kPcxHeaderBytes;

  for (;;) {
    uint16_t n = FileReadFar(f, chunk, kChunkBytes);
    IoCheck();
    position += n;
    if (position > dataEnd) n = static_cast<uint16_t>(n - (position - dataEnd));
    DecodeChunk(target, n);
    const bool atEnd = FileEof(f);
    IoCheck();
    if (atEnd || position >= dataEnd) break;
  }
  runPending = false;  // a run count still pending at the data end is dropped

  FileSeek(f, dataEnd);
  IoCheck();
  uint8_t marker;
  ReadExactly(f, &marker, 1);
  ReadExactly(f, loadedPalette.rgb, sizeof loadedPalette.rgb);
  FileClose(f);
  IoCheck();

  for (uint16_t i = 0; i < sizeof loadedPalette.rgb; ++i) loadedPalette.rgb[i] >>= 2;
  HeapFree(chunk, kChunkBytes);
}
