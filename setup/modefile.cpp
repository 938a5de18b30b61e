// vmode.cfg: the chosen mode as 17 bytes, four little-endian 32-bit fields
// (mode number, width, height, bits per pixel) and the emulated flag.
//
// The save believes no answer it can check.  An existing file is rewritten
// in place: the record over its first bytes, in the cluster the file already
// owns, then the file cut to 17 bytes.  Nothing is allocated and no other
// name is used, so a full disk cannot stop it, and the record stays the old
// one until DOS writes the one sector that holds it, the new one after.
// Only when there is no file is one created, and only when the drive reports
// room for it.  Each step is read back through a fresh handle before it
// counts, since some DOSes report writes they never stored; on a failure
// the old bytes go back, or the new file goes.
#include "platform.h"
#include "setup/setup.h"

namespace {

const char kModeFile[] = "vmode.cfg";
constexpr uint16_t kRecordBytes = 17;

void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

bool Failed() { return IoResult() != 0; }

// The file as a fresh handle reads it: kRecordBytes when it is exactly
// `record`, kRecordBytes + 1 when `record` is followed by more, else 0.
uint16_t ReadBack(const uint8_t* record) {
  uint8_t back[kRecordBytes + 1];
  const FileHandle f = FileOpenRead(kModeFile);
  const uint16_t n = FileRead(f, back, sizeof back);
  FileClose(f);
  if (Failed() || n < kRecordBytes || __builtin_memcmp(back, record, kRecordBytes) != 0) return 0;
  return n;
}

// No file yet: one is made, when the drive says it can take the record.
bool Create(const uint8_t* record) {
  if (DiskFreeBytes() < kRecordBytes) return false;
  const FileHandle f = FileCreate(kModeFile);
  if (Failed()) return false;
  const uint16_t written = FileWrite(f, record, kRecordBytes);
  FileClose(f);
  if (!Failed() && written == kRecordBytes && ReadBack(record) == kRecordBytes) return true;
  FileDelete(kModeFile);
  IoResult();
  return false;
}

// An existing file: the record over its first bytes, checked, then the rest
// cut off, checked.  Its first bytes are kept for putting back; an empty file
// owns no cluster, so it needs room on the drive like a new one.
bool Rewrite(const uint8_t* record) {
  uint8_t old[kRecordBytes];
  FileHandle f = FileOpenWrite(kModeFile);
  const uint16_t kept = FileRead(f, old, kRecordBytes);
  if (Failed() || (kept == 0 && DiskFreeBytes() < kRecordBytes)) {
    FileClose(f);
    IoResult();
    return false;
  }
  FileSeek(f, 0);
  const uint16_t written = FileWrite(f, record, kRecordBytes);
  FileClose(f);
  uint16_t back = !Failed() && written == kRecordBytes ? ReadBack(record) : 0;
  if (back > kRecordBytes) {
    f = FileOpenWrite(kModeFile);
    FileSeek(f, kRecordBytes);
    FileWrite(f, record, 0);
    FileClose(f);
    back = Failed() ? 0 : ReadBack(record);
  }
  if (back == kRecordBytes) return true;
  // The old first bytes back, and the old end when the file was shorter.
  f = FileOpenWrite(kModeFile);
  FileWrite(f, old, kept);
  if (kept < kRecordBytes) FileWrite(f, old, 0);
  FileClose(f);
  IoResult();
  return false;
}

}  // namespace

bool SaveModeChoice(const ModeEntry& entry, bool emulated) {
  uint8_t record[kRecordBytes];
  Put32(record + 0, entry.modeNumber);
  Put32(record + 4, entry.width);
  Put32(record + 8, entry.height);
  Put32(record + 12, entry.bitsPerPixel);
  record[16] = emulated ? 1 : 0;
  IoResult();

  // A read-only file or a directory of that name is refused before anything
  // is opened: some DOSes let a read-only file be opened for writing.
  const uint16_t attributes = FileAttributes(kModeFile);
  const uint16_t error = IoResult();
  if (error == kDosFileNotFound) return Create(record);
  if (error != 0 || (attributes & (kAttrReadOnly | kAttrDirectory)) != 0) return false;
  return Rewrite(record);
}
