// vmode.cfg: the chosen mode as 17 bytes, four little-endian 32-bit fields
// (mode number, width, height, bits per pixel) and the emulated flag.
//
// The save believes no answer it can check.  An existing file is rewritten
// in place: the record over its first bytes, in the cluster the file already
// owns, then the file cut to 17 bytes.  Nothing is allocated and no other
// name is used, so a full disk cannot stop it, and the record stays the old
// one until DOS writes the one sector that holds it, the new one after.
// Only when there is no file is one created, and only when the drive reports
// room for it.  Each step is read back through a fresh handle, DOS's buffers
// dropped first, before it counts, since some DOSes report writes they never
// stored; on a failure the old bytes go back, or the new file goes.
#include "platform.h"
#include "setup/setup.h"

namespace {

const char kModeFile[] = "vmode.cfg";
constexpr uint16_t kRecordBytes = 17;
constexpr uint16_t kUnreadable = 0xffff;

// Bytes 0..15 of the record are the entry as it lies in memory: both targets
// keep 32-bit integers little-endian.
static_assert(sizeof(ModeEntry) == 16);

bool Failed() { return IoResult() != 0; }

uint16_t putError;  // Put's DOS error, 0 when it had none

// The file's first bytes, at most `count`, through a fresh handle: how many
// there are, or kUnreadable.
uint16_t ReadStart(uint8_t* bytes, uint16_t count) {
  const FileHandle f = FileOpenRead(kModeFile);
  const uint16_t n = FileRead(f, bytes, count);
  FileClose(f);
  return Failed() ? kUnreadable : n;
}

// `count` bytes at `at` through a fresh handle; whether DOS reports all of
// it done.  `growth` is what the file's length changes by: below 0, the
// file is cut after the bytes.  DOS writes a file's directory entry, with
// its length, at the close, and FreeDOS before the data its buffers still
// hold: a power cut between the two would leave a file that grew reading
// on into what its sector held before (zeros, or the old file's slack).
// So a file that grows gets its data to the disk first (a disk reset); one
// cut back to a shorter length wants the close's own order: the old length
// first, over the first bytes of the record, then the old bytes.  A file
// whose length stays takes the close as it is: a reset there would only
// add a moment where an Abort answered to a failing disk leaves the file
// open, and FreeDOS then asks again as it ends the program.
bool Put(uint16_t at, const uint8_t* bytes, uint16_t count, int16_t growth) {
  const FileHandle f = FileOpenWrite(kModeFile);
  FileSeek(f, at);
  const uint16_t written = FileWrite(f, bytes, count);
  if (growth < 0) FileWrite(f, bytes, 0);
  if (growth > 0) DiskReset();
  FileClose(f);
  putError = IoResult();
  return putError == 0 && written == count;
}

// The file read back: kRecordBytes when it is exactly `record`,
// kRecordBytes + 1 when `record` is followed by more, else 0.
uint16_t Holds(const uint8_t* record) {
  uint8_t back[kRecordBytes + 1];
  DiskReset();  // what the disk holds: a write DOS's buffers took may never reach it
  const uint16_t n = ReadStart(back, sizeof back);
  if (n < kRecordBytes || n == kUnreadable) return 0;
  for (uint16_t i = 0; i < kRecordBytes; ++i)
    if (back[i] != record[i]) return 0;
  return n;
}

// An empty file of that name: a directory entry, no cluster.
[[gnu::noinline]] void CreateEmpty(uint16_t attributes) { FileClose(FileCreateAs(kModeFile, attributes)); }

}  // namespace

bool SaveModeChoice(const ModeEntry& entry, bool emulatedView) {
  uint8_t record[kRecordBytes];
  __builtin_memcpy(record, &entry, sizeof entry);
  record[16] = emulatedView ? 1 : 0;
  IoResult();

  // A read-only file or a directory of that name is refused before anything
  // is opened: some DOSes let a read-only file be opened for writing.  With
  // no file, one is made (empty, so it owns no cluster yet) only when the
  // drive reports room for the record.
  const uint16_t attributes = FileAttributes(kModeFile);
  const uint16_t error = IoResult();
  const bool created = error == kDosFileNotFound;
  if (created) {
    if (DiskFreeBytes() < kRecordBytes) return false;
    CreateEmpty(0);
  } else if (error != 0 || (attributes & (kAttrReadOnly | kAttrDirectory)) != 0) {
    return false;
  }
  // The old first bytes, for putting back.  An empty file owns no cluster
  // either: it needs room like a new one.
  uint8_t old[kRecordBytes];
  const uint16_t kept = Failed() ? kUnreadable : ReadStart(old, kRecordBytes);
  if (kept == kUnreadable || (!created && kept == 0 && DiskFreeBytes() < kRecordBytes)) {
    if (!created) return false;  // nothing written
  } else {
    // The record over the first bytes, read back; then the rest cut off,
    // read back.
    uint16_t back = Put(0, record, kRecordBytes, kRecordBytes - static_cast<int16_t>(kept)) ? Holds(record) : 0;
    if (back > kRecordBytes) back = Put(kRecordBytes, record, 0, 0) ? Holds(record) : 0;  // writing nothing cuts
    if (back == kRecordBytes) return true;
  }
  // A failure: the new file goes, or the old first bytes (and the old end,
  // when the file was shorter than the record) come back.  FreeDOS refuses
  // to cut an old empty file back to nothing (error 5) when the write that
  // failed was the first FAT's under the cluster the record was given:
  // reading that FAT again it finds the cluster free, and the entry would
  // stay 17 bytes long over it, for the next file to take.  That file goes
  // too and comes back empty, with its old attributes.
  bool drop = created;
  if (!created) {
    Put(0, old, kept, static_cast<int16_t>(kept) - kRecordBytes);
    drop = kept == 0 && putError == kDosAccessDenied;
  }
  if (drop) {
    FileDelete(kModeFile);
    if (!created) CreateEmpty(attributes);
  }
  IoResult();
  return false;
}
