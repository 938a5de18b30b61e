// DOS file handles over a file store (file_store.h: the host directory or
// the memory disk): the error codes DOS gives (2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle), DOS's
// idea of read-only, rename that never replaces, a zero-byte write that
// truncates, the attributes and the free space of the drive, and what tests
// inject: failing calls, short reads and writes, a full disk, the lies some
// DOSes tell (a write reported but not stored, a read-only file opened for
// writing, a wrong free-space answer, a write kept in DOS's buffers only, a
// disk error answered at DOS's prompt and kept from the call) and power
// lost after a given call or, with writes held in DOS's buffers and written
// out in FreeDOS's order, after a given sector write.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include "file_store.h"
#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

namespace fs = std::filesystem;
using internal::DosPath;
using internal::FileStore;
using internal::StoredFile;
using internal::StoreEntry;

constexpr int kHandles = 20;             // a DOS process's handle table
constexpr int kFirstHandle = 5;          // 0..4 are the standard devices
constexpr uint16_t kAttrArchive = 0x20;  // DOS sets it on every file it writes

struct OpenFile {
  bool open = false;
  std::unique_ptr<StoredFile> file;
  StoreEntry entry;
  bool canRead = false, canWrite = false;
  uint32_t pos = 0;
  // With sector writes modelled, `file` is DOS's buffers of the file and
  // `disk` the file as the disk shows it; what of the buffers the disk
  // lacks: the data, the directory entry (the length).
  std::unique_ptr<StoredFile> disk;
  bool dataHeld = false, entryHeld = false;
};

struct Injection {
  FileOp op;
  unsigned countdown;
  enum Kind { kFail, kShort, kLost, kBuffered, kAsked } kind;
  uint16_t value;
};

struct Files {
  std::string dir;  // empty: the scratch directory, made when first used
  bool onMemoryDisk = false;
  std::unique_ptr<FileStore> dirStore, memoryDisk;
  OpenFile handles[kHandles];
  std::vector<Injection> injections;
  uint64_t diskFree = UINT64_MAX;      // bytes the files may still grow by
  std::optional<uint32_t> freeAnswer;  // what the drive claims instead
  bool readOnlyWritable = false;
  uint64_t calls = 0;                  // file service calls since Reset
  std::optional<uint64_t> powerAfter;  // the power goes after this many
  // Files a buffered write changed, as the disk holds them, and the free
  // space the disk has, until DiskReset.
  std::vector<std::pair<StoreEntry, std::string>> onDisk;
  uint64_t diskFreeOnDisk = UINT64_MAX;
  uint16_t pending = 0;
  bool criticalErrorStarted = false;  // CriticalErrorStart in this run
  std::vector<FileEvent> log;
  // Sector writes modelled: how many more before the power goes, and what
  // each file's sectors hold, past its length too (by the store's key).
  std::optional<uint64_t> diskWritesLeft;
  std::map<std::string, std::string> sectors;
};

Files& F() {
  static Files f;
  return f;
}

// The directory that Reset gives each test: created the first time a run
// uses it, so that a process that names its own directory (the previewer)
// never makes one and cannot leave one behind when a signal ends it; emptied
// on every Reset, removed at exit.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "hostpc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw HostFault("cannot create a scratch directory");
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::optional<ScratchDir>& ScratchHolder() {
  static std::optional<ScratchDir> dir;
  return dir;
}

const std::string& Scratch() {
  if (!ScratchHolder()) ScratchHolder().emplace();
  return ScratchHolder()->path;
}

// The host directory the files live in.
const std::string& Dir() {
  Files& f = F();
  if (f.dir.empty()) f.dir = Scratch();
  return f.dir;
}

FileStore& Disk() {
  Files& f = F();
  if (f.onMemoryDisk) {
    if (!f.memoryDisk) f.memoryDisk = internal::MemoryDiskStore();
    return *f.memoryDisk;
  }
  if (!f.dirStore) f.dirStore = internal::HostDirectoryStore(Dir());
  return *f.dirStore;
}

// A DOS name, relative to the current directory (a leading backslash means
// its top), in the store.  A new final name is spelt in upper case, or as
// given when `asGiven`.
StoreEntry Resolve(const char* dosName, bool asGiven = false) {
  std::string name = dosName ? dosName : "";
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.back() == '/' || name.find_first_of("*?") != std::string::npos) {
    StoreEntry r;
    r.error = kDosFileNotFound;
    return r;
  }
  DosPath path;
  size_t start = name[0] == '/' ? 1 : 0;
  for (size_t end; (end = name.find('/', start)) != std::string::npos; start = end + 1)
    path.dirs.push_back(name.substr(start, end - start));
  path.last = name.substr(start);
  return Disk().Find(path, asGiven);
}

uint16_t Fail(uint16_t code) {
  if (F().pending == 0) F().pending = code;
  return code;
}

// What the injections hold for this call of `op`.
struct Fired {
  uint16_t fail = 0;
  int32_t limit = -1;     // at most this many bytes move
  bool lost = false;      // reported as done, nothing stored
  bool buffered = false;  // stored in DOS's buffers only
};

// Every file service call starts here: DOS may find a break first, the
// power may go before it, and the injections for it fire.
Fired Tick(FileOp op) {
  internal::DosBreakCheck();
  Files& files = F();
  if (files.powerAfter && files.calls >= *files.powerAfter) throw PowerLost();
  ++files.calls;
  Fired fired;
  auto& list = files.injections;
  for (auto it = list.begin(); it != list.end();) {
    if (it->op != op || --it->countdown != 0) {
      ++it;
      continue;
    }
    if (it->kind == Injection::kFail)
      fired.fail = it->value;
    else if (it->kind == Injection::kShort)
      fired.limit = it->value;
    else if (it->kind == Injection::kLost)
      fired.lost = true;
    else if (it->kind == Injection::kBuffered)
      fired.buffered = true;
    else if (files.criticalErrorStarted)  // the program's handler records the answer
      Fail(kDosWriteFault);
    it = list.erase(it);
  }
  return fired;
}

void Inject(FileOp op, unsigned n, Injection::Kind kind, uint16_t value) {
  if (n == 0) n = 1;
  F().injections.push_back({op, n, kind, value});
}

void Log(FileOp op, std::string name, FileHandle h, uint32_t count, uint32_t result, uint16_t error) {
  F().log.push_back({op, std::move(name), h, count, result, error});
}

OpenFile* Handle(FileHandle h) {
  if (h < kFirstHandle || h >= kHandles || !F().handles[h].open) return nullptr;
  return &F().handles[h];
}

void CloseHost(OpenFile& f) { f = OpenFile{}; }

// ---- Sector writes, when modelled

// One sector write of the disk: the power may go before it.
void SectorWrite() {
  std::optional<uint64_t>& left = F().diskWritesLeft;
  if (!left) return;
  if (*left == 0) throw PowerLost();
  --*left;
}

std::string Contents(StoredFile& file) {
  std::string bytes(file.Size(), '\0');
  bytes.resize(file.ReadAt(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

std::string& Sectors(OpenFile& f) {
  auto [it, added] = F().sectors.try_emplace(f.entry.key);
  if (added) it->second = Contents(*f.disk);
  return it->second;
}

// The file as the disk shows it: its sectors' bytes up to the length its
// directory entry gives, zeros past what they hold.
void ShowOnDisk(OpenFile& f, uint64_t length) {
  std::string bytes = Sectors(f);
  bytes.resize(length, '\0');
  f.disk->Truncate(0);
  f.disk->WriteAt(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The buffers' data to the file's sectors; its length stays.
void WriteData(OpenFile& f) {
  SectorWrite();
  std::string& sectors = Sectors(f);
  const std::string data = Contents(*f.file);
  sectors.replace(0, std::min(sectors.size(), data.size()), data);
  ShowOnDisk(f, f.disk->Size());
  f.dataHeld = false;
}

// The file's directory entry: its new length.
void WriteEntry(OpenFile& f) {
  SectorWrite();
  ShowOnDisk(f, f.file->Size());
  f.entryHeld = false;
}

// A create, delete or rename: one directory write, at once.
void DirectoryWrite(const StoreEntry& e) {
  if (!F().diskWritesLeft) return;
  SectorWrite();
  F().sectors.erase(e.key);  // a file made anew gets fresh sectors
}

// The free space: files that grow use it, files that shrink or go give it back.
void Grew(int64_t bytes) {
  if (F().diskFree != UINT64_MAX) F().diskFree -= static_cast<uint64_t>(bytes);
}

enum class Access { kRead, kReadWrite, kCreate };

FileHandle Open(const char* name, Access access) {
  const FileOp op = access == Access::kCreate ? FileOp::Create : FileOp::Open;
  const std::string shown = name ? name : "";
  auto failed = [&](uint16_t code) {
    Log(op, shown, kNoHandle, 0, 0, Fail(code));
    return kNoHandle;
  };
  if (const Fired fired = Tick(op); fired.fail) return failed(fired.fail);
  const StoreEntry r = Resolve(name);
  if (r.error) return failed(access == Access::kCreate ? kDosPathNotFound : r.error);
  if (access != Access::kCreate && !r.exists) return failed(kDosFileNotFound);
  if (r.isDir) return failed(kDosAccessDenied);
  if (access != Access::kRead && r.exists && r.readOnly && !F().readOnlyWritable) return failed(kDosAccessDenied);
  int h = kFirstHandle;
  while (h < kHandles && F().handles[h].open) ++h;
  if (h == kHandles) return failed(kDosTooManyOpenFiles);
  uint64_t before = 0;
  if (access == Access::kCreate && r.exists) {
    uint16_t ignored = 0;
    if (auto old = Disk().Open(r, false, false, ignored)) before = old->Size();
  }
  uint16_t error = 0;
  if (access == Access::kCreate) DirectoryWrite(r);
  std::unique_ptr<StoredFile> file = Disk().Open(r, access == Access::kCreate, access != Access::kRead, error);
  if (!file) return failed(error ? error : kDosAccessDenied);
  Grew(-static_cast<int64_t>(before));
  OpenFile& f = F().handles[h];
  f.open = true;
  f.file = std::move(file);
  f.entry = r;
  f.canRead = true;  // DOS create and the write open both give read and write access
  f.canWrite = access != Access::kRead;
  f.pos = 0;
  if (F().diskWritesLeft && f.canWrite) {  // its writes stay in DOS's buffers
    f.disk = std::move(f.file);
    f.file = internal::OpenBytes(std::make_shared<std::string>(Contents(*f.disk)));  // DOS's buffers
  }
  Log(op, shown, static_cast<FileHandle>(h), 0, 0, 0);
  return static_cast<FileHandle>(h);
}

// The common part of FileRead and FileReadFar: at most `count` bytes into `buffer`.
uint16_t Read(FileHandle h, uint8_t* buffer, uint16_t count) {
  const Fired fired = Tick(FileOp::Read);
  OpenFile* f = Handle(h);
  uint16_t error = fired.fail;
  if (!error && !f) error = kDosInvalidHandle;
  if (!error && !f->canRead) error = kDosAccessDenied;
  if (error) {
    Log(FileOp::Read, "", h, count, 0, Fail(error));
    return 0;
  }
  uint32_t want = count;
  if (fired.limit >= 0) want = std::min<uint32_t>(want, static_cast<uint32_t>(fired.limit));
  const uint16_t got = static_cast<uint16_t>(f->file->ReadAt(f->pos, buffer, want));
  f->pos += got;
  Log(FileOp::Read, "", h, count, got, 0);
  return got;
}

uint16_t Write(FileHandle h, const uint8_t* buffer, uint16_t count) {
  const Fired fired = Tick(FileOp::Write);
  OpenFile* f = Handle(h);
  uint16_t error = fired.fail;
  if (!error && !f) error = kDosInvalidHandle;
  if (!error && !f->canWrite) error = kDosAccessDenied;
  if (error) {
    Log(FileOp::Write, "", h, count, 0, Fail(error));
    return 0;
  }
  if (f->disk) f->dataHeld = f->entryHeld = true;
  if (fired.lost) {  // the DOS says it stored them all
    f->pos += count;
    Log(FileOp::Write, "", h, count, count, 0);
    return count;
  }
  if (fired.buffered) {
    auto& kept = F().onDisk;
    if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first.key == f->entry.key; })) {
      if (kept.empty()) F().diskFreeOnDisk = F().diskFree;
      kept.emplace_back(f->entry, Disk().Get(f->entry));
    }
  }
  const uint64_t size = f->file->Size();
  if (count == 0) {  // DOS: a write of nothing sets the file's end here
    if (!f->file->Truncate(f->pos)) {
      Log(FileOp::Write, "", h, 0, 0, Fail(kDosAccessDenied));
      return 0;
    }
    Grew(static_cast<int64_t>(f->pos) - static_cast<int64_t>(size));
    Log(FileOp::Write, "", h, 0, 0, 0);
    return 0;
  }
  uint64_t n = count;
  if (fired.limit >= 0) n = std::min<uint64_t>(n, static_cast<uint64_t>(fired.limit));
  const uint64_t room = size > f->pos ? size - f->pos : 0;  // bytes it overwrites in place
  if (F().diskFree != UINT64_MAX) n = std::min(n, room + F().diskFree);
  const uint16_t put = static_cast<uint16_t>(f->file->WriteAt(f->pos, buffer, n));
  const uint64_t end = f->pos + put;
  if (end > size) Grew(static_cast<int64_t>(end - size));
  f->pos += put;
  Log(FileOp::Write, "", h, count, put, 0);
  return put;
}

// The size of the open file behind `h` for `op`, or the DOS error of the call.
uint16_t SizeOf(FileOp op, FileHandle h, OpenFile*& f, uint64_t& size) {
  const Fired fired = Tick(op);
  f = Handle(h);
  if (fired.fail) return fired.fail;
  if (!f) return kDosInvalidHandle;
  size = f->file->Size();
  return 0;
}

}  // namespace

// ---- Test set-up and queries ----

void SetFileDirectory(const std::string& path) {
  F().dir = path;
  F().dirStore.reset();
}
const std::string& FileDirectory() { return Dir(); }

std::string HostPath(const std::string& name) {
  const StoreEntry r = Resolve(name.c_str());
  return r.error ? Dir() + "/" + name : Disk().HostPath(r);
}

void UseMemoryDisk(bool on) { F().onMemoryDisk = on; }

void WriteHostFile(const std::string& name, std::string_view bytes, bool readOnly) {
  StoreEntry r = Resolve(name.c_str(), true);
  if (r.error) r.key = Dir() + "/" + name;
  Disk().Put(r, bytes, readOnly);
}

bool HostFileExists(const std::string& name) { return Resolve(name.c_str()).exists; }

std::string ReadHostFile(const std::string& name) {
  const StoreEntry r = Resolve(name.c_str());
  if (!r.exists || r.isDir) return {};
  return Disk().Get(r);
}

void SetHostReadOnly(const std::string& name, bool readOnly) {
  const StoreEntry r = Resolve(name.c_str());
  if (r.exists) Disk().SetReadOnly(r, readOnly);
}

void FailNth(FileOp op, unsigned n, uint16_t code) { Inject(op, n, Injection::kFail, code); }
void ShortReadNth(unsigned n, uint16_t bytes) { Inject(FileOp::Read, n, Injection::kShort, bytes); }
void ShortWriteNth(unsigned n, uint16_t bytes) { Inject(FileOp::Write, n, Injection::kShort, bytes); }
void LoseWriteNth(unsigned n) { Inject(FileOp::Write, n, Injection::kLost, 0); }
void BufferWriteNth(unsigned n) { Inject(FileOp::Write, n, Injection::kBuffered, 0); }
void AskedDiskErrorNth(FileOp op, unsigned n) { Inject(op, n, Injection::kAsked, 0); }
void SetDiskFreeBytes(uint64_t bytes) { F().diskFree = bytes; }
uint64_t DiskFreeLeft() { return F().diskFree; }
void ClaimDiskFreeBytes(uint32_t bytes) { F().freeAnswer = bytes; }
void LetReadOnlyFilesBeWritten(bool on) { F().readOnlyWritable = on; }
void LosePowerAfterCalls(uint64_t n) { F().powerAfter = F().calls + n; }
void LosePowerAfterDiskWrites(uint64_t n) { F().diskWritesLeft = n; }
uint64_t FileCallCount() { return F().calls; }

const std::vector<FileEvent>& FileLog() { return F().log; }
void ClearFileLog() { F().log.clear(); }
uint16_t PendingIoError() { return F().pending; }

size_t OpenFileCount() {
  return static_cast<size_t>(
      std::count_if(std::begin(F().handles), std::end(F().handles), [](const OpenFile& f) { return f.open; }));
}

void internal::FilesProgramStart() {
  FilesProgramEnd();
  F().pending = 0;
  F().criticalErrorStarted = false;
}

size_t internal::FilesProgramEnd() {
  const size_t open = OpenFileCount();
  for (OpenFile& f : F().handles) CloseHost(f);
  return open;
}

void internal::ResetFiles() {
  for (OpenFile& f : F().handles) CloseHost(f);
  F() = Files{};
  if (!ScratchHolder()) return;  // not made yet: nothing to empty
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ScratchHolder()->path, ec)) fs::remove_all(e.path(), ec);
}

std::string internal::UpperName(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace host

// ---- The platform's file services ----

using host::FileOp;

FileHandle FileOpenRead(const char* name) { return host::Open(name, host::Access::kRead); }
FileHandle FileOpenWrite(const char* name) { return host::Open(name, host::Access::kReadWrite); }
FileHandle FileCreate(const char* name) { return host::Open(name, host::Access::kCreate); }
// The simulator keeps no hidden or system bits, only read-only: none is given here.
FileHandle FileCreateAs(const char* name, uint16_t) { return FileCreate(name); }

uint16_t FileRead(FileHandle f, void* buffer, uint16_t count) {
  return host::Read(f, static_cast<uint8_t*>(buffer), count);
}

// From offset 0, at most 65,535 bytes: the block never wraps its segment and
// lies inside the simulated memory, so the bytes go straight there.
uint16_t FileReadFar(FileHandle f, Segment buffer, uint16_t count) {
  return host::Read(f, host::MemoryAt(buffer, 0), count);
}

uint16_t FileWrite(FileHandle h, const void* buffer, uint16_t count) {
  return host::Write(h, static_cast<const uint8_t*>(buffer), count);
}

int32_t FileSize(FileHandle h) {
  host::OpenFile* f;
  uint64_t size = 0;
  const uint16_t error = host::SizeOf(FileOp::Size, h, f, size);
  if (error) {
    host::Log(FileOp::Size, "", h, 0, 0, host::Fail(error));
    return -1;
  }
  host::Log(FileOp::Size, "", h, 0, static_cast<uint32_t>(size), 0);
  return static_cast<int32_t>(size);
}

void FileSeek(FileHandle h, int32_t position) {
  const host::Fired fired = host::Tick(FileOp::Seek);
  host::OpenFile* f = host::Handle(h);
  const uint16_t error = fired.fail ? fired.fail : f ? 0 : host::kDosInvalidHandle;
  if (error) {
    host::Log(FileOp::Seek, "", h, static_cast<uint32_t>(position), 0, host::Fail(error));
    return;
  }
  f->pos = static_cast<uint32_t>(position);
  host::Log(FileOp::Seek, "", h, static_cast<uint32_t>(position), f->pos, 0);
}

bool FileEof(FileHandle h) {
  host::OpenFile* f;
  uint64_t size = 0;
  const uint16_t error = host::SizeOf(FileOp::Eof, h, f, size);
  if (error) {
    host::Log(FileOp::Eof, "", h, 0, 1, host::Fail(error));
    return true;
  }
  const bool eof = f->pos >= size;
  host::Log(FileOp::Eof, "", h, 0, eof, 0);
  return eof;
}

void FileClose(FileHandle h) {
  const host::Fired fired = host::Tick(FileOp::Close);
  host::OpenFile* f = host::Handle(h);
  if (f && f->disk) {  // FreeDOS: the directory entry first, then the data left in the buffers
    if (f->entryHeld) host::WriteEntry(*f);
    if (f->dataHeld) host::WriteData(*f);
  }
  if (f) host::CloseHost(*f);  // an injected failure still releases the handle
  const uint16_t error = fired.fail ? fired.fail : f ? 0 : host::kDosInvalidHandle;
  host::Log(FileOp::Close, "", h, 0, 0, error ? host::Fail(error) : 0);
}

void FileDelete(const char* name) {
  const std::string shown = name ? name : "";
  const host::Fired fired = host::Tick(FileOp::Delete);
  const host::StoreEntry r = host::Resolve(name);
  uint16_t error = fired.fail ? fired.fail : r.error;
  if (!error && !r.exists) error = kDosFileNotFound;
  if (!error && (r.isDir || r.readOnly)) error = kDosAccessDenied;
  if (!error) {
    uint16_t ignored = 0;
    const auto file = host::Disk().Open(r, false, false, ignored);
    const uint64_t size = file ? file->Size() : 0;
    host::DirectoryWrite(r);
    error = host::Disk().Remove(r);
    if (!error) host::Grew(-static_cast<int64_t>(size));
  }
  host::Log(FileOp::Delete, shown, host::kNoHandle, 0, 0, error ? host::Fail(error) : 0);
}

void FileRename(const char* from, const char* to) {
  const std::string shown = from ? from : "";
  const host::Fired fired = host::Tick(FileOp::Rename);
  const host::StoreEntry a = host::Resolve(from);
  const host::StoreEntry b = host::Resolve(to);
  uint16_t error = fired.fail ? fired.fail : a.error;
  if (!error && !a.exists) error = kDosFileNotFound;
  if (!error && b.error) error = host::kDosPathNotFound;
  if (!error && b.exists) error = kDosAccessDenied;  // DOS never replaces a file by renaming
  if (!error) host::DirectoryWrite(a);
  if (!error) error = host::Disk().Rename(a, b);
  host::Log(FileOp::Rename, shown + " -> " + (to ? to : ""), host::kNoHandle, 0, 0, error ? host::Fail(error) : 0);
}

uint16_t FileAttributes(const char* name) {
  const std::string shown = name ? name : "";
  const host::Fired fired = host::Tick(FileOp::Attributes);
  const host::StoreEntry r = host::Resolve(name);
  uint16_t error = fired.fail ? fired.fail : r.error;
  if (!error && !r.exists) error = kDosFileNotFound;
  const uint16_t attributes = error        ? 0
                              : r.isDir    ? kAttrDirectory
                              : r.readOnly ? host::kAttrArchive | kAttrReadOnly
                                           : host::kAttrArchive;
  host::Log(FileOp::Attributes, shown, host::kNoHandle, 0, attributes, error ? host::Fail(error) : 0);
  return attributes;
}

uint32_t DiskFreeBytes() {
  const host::Fired fired = host::Tick(FileOp::DiskFree);
  const host::Files& f = host::F();
  uint32_t bytes = f.freeAnswer ? *f.freeAnswer : static_cast<uint32_t>(std::min<uint64_t>(f.diskFree, UINT32_MAX));
  if (fired.fail) bytes = 0;  // DOS: AX = FFFFh, no error code
  host::Log(FileOp::DiskFree, "", host::kNoHandle, 0, bytes, fired.fail);
  return bytes;
}

void DiskReset() {
  host::Tick(FileOp::DiskReset);
  host::Files& f = host::F();
  for (host::OpenFile& h : f.handles)  // the data of the files open for writing; their lengths stay
    if (h.open && h.disk && h.dataHeld) host::WriteData(h);
  for (const auto& [entry, bytes] : f.onDisk) host::Disk().Put(entry, bytes, entry.readOnly);
  if (!f.onDisk.empty()) f.diskFree = f.diskFreeOnDisk;
  f.onDisk.clear();
  host::Log(FileOp::DiskReset, "", host::kNoHandle, 0, 0, 0);
}

void CriticalErrorStart() { host::F().criticalErrorStarted = true; }

uint16_t IoResult() {
  const uint16_t e = host::F().pending;
  host::F().pending = 0;
  return e;
}

void IoCheck() {
  const uint16_t e = IoResult();
  if (e != 0) RunError(e);
}
