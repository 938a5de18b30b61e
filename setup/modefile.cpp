// vmode.cfg: the chosen mode as 17 bytes, four little-endian 32-bit fields
// (mode number, width, height, bits per pixel) and the emulated flag.
//
// DOS has no atomic replace, and its rename does not overwrite, so the new
// record is written and checked under a temporary name first; only then is
// the old file moved aside, the new one renamed into place and the old one
// deleted.  At every moment a complete record exists under vmode.cfg or,
// for the instant between the two renames, under the backup name, from
// which a failed rename restores it.
#include "platform.h"
#include "setup/setup.h"

namespace {

const char kModeFile[] = "vmode.cfg";
const char kTempFile[] = "vmode.$$$";
const char kOldFile[] = "vmode.old";
constexpr uint16_t kRecordBytes = 17;

void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

bool Failed() { return IoResult() != 0; }

void Discard(const char* name) {
  FileDelete(name);
  IoResult();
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

  // An existing file must be one that DOS would let us replace: opening it
  // for writing (which does not truncate) is refused for a read-only file.
  bool exists = false;
  const FileHandle old = FileOpenWrite(kModeFile);
  const uint16_t openError = IoResult();
  if (openError == 0) {
    exists = true;
    FileClose(old);
    if (Failed()) return false;
  } else if (openError != kDosFileNotFound) {
    return false;
  }

  Discard(kTempFile);  // left over from an interrupted save
  const FileHandle f = FileCreate(kTempFile);
  if (Failed()) return false;
  const uint16_t written = FileWrite(f, record, kRecordBytes);
  bool good = !Failed() && written == kRecordBytes;
  FileClose(f);
  good = !Failed() && good;
  if (!good) {
    Discard(kTempFile);
    return false;
  }

  if (exists) {
    Discard(kOldFile);
    FileRename(kModeFile, kOldFile);
    if (Failed()) {
      Discard(kTempFile);
      return false;
    }
  }
  FileRename(kTempFile, kModeFile);
  if (Failed()) {
    if (exists) {
      FileRename(kOldFile, kModeFile);
      IoResult();
    }
    Discard(kTempFile);
    return false;
  }
  if (exists) Discard(kOldFile);
  return true;
}
