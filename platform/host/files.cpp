// DOS file handles over host files in a working directory: the error codes
// DOS gives (2 file not found, 3 path not found, 4 too many open files, 5
// access denied, 6 invalid handle), DOS's idea of read-only (the owner write
// bit, checked here because the tests run as root), names matched ignoring
// case, rename that never replaces, a zero-byte write that truncates, and
// faults that tests inject (failing calls, short reads and writes, a full disk).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int kHandles = 20;      // a DOS process's handle table
constexpr int kFirstHandle = 5;   // 0..4 are the standard devices

struct OpenFile {
  bool open = false;
  int fd = -1;
  std::string* memory = nullptr;  // the file's bytes on the memory disk
  bool canRead = false, canWrite = false;
  uint32_t pos = 0;
  std::string path;
};

struct Injection {
  FileOp op;
  unsigned countdown;
  enum Kind { kFail, kShort } kind;
  uint16_t value;
};

// The memory disk: files by name, no directories, no host file system.
struct MemoryFile {
  std::string bytes;
  bool readOnly = false;
};

struct Files {
  std::string dir;
  bool onMemoryDisk = false;
  std::map<std::string, MemoryFile> disk;
  OpenFile handles[kHandles];
  std::vector<Injection> injections;
  uint64_t diskFree = UINT64_MAX;
  uint16_t pending = 0;
  std::vector<FileEvent> log;
};

Files& F() {
  static Files f;
  return f;
}

// The directory that Reset gives each test: created once per process, emptied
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

const std::string& Scratch() {
  static ScratchDir dir;
  return dir.path;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct Resolved {
  uint16_t error = 0;  // the name cannot be resolved (2 or 3)
  std::string path;
  bool exists = false, isDir = false, readOnly = false;
};

// The entry of `dir` whose name equals `name` ignoring case (the exact
// spelling first), or empty.
std::string Match(const std::string& dir, const std::string& name) {
  if (F().onMemoryDisk) {
    if (F().disk.count(name)) return name;
    for (const auto& [n, file] : F().disk)  // in sorted order, as below
      if (Upper(n) == Upper(name)) return n;
    return {};
  }
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n == name) return n;
    if (Upper(n) == Upper(name)) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

// A DOS name, relative to the working directory (a leading backslash means
// its top), to a host path.  A new final name is spelt in upper case, or as
// given when `asGiven`.
Resolved Resolve(const char* dosName, bool asGiven = false) {
  Resolved r;
  std::string name = dosName ? dosName : "";
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.back() == '/' || name.find_first_of("*?") != std::string::npos) {
    r.error = kDosFileNotFound;
    return r;
  }
  std::vector<std::string> parts;
  size_t start = name[0] == '/' ? 1 : 0;
  for (size_t end; (end = name.find('/', start)) != std::string::npos; start = end + 1)
    parts.push_back(name.substr(start, end - start));
  const std::string last = name.substr(start);
  if (F().onMemoryDisk) {  // one flat directory, no host paths
    if (!parts.empty()) {
      r.error = kDosPathNotFound;
      return r;
    }
    const std::string m = Match({}, last);
    r.path = m.empty() ? (asGiven ? last : Upper(last)) : m;
    if (!m.empty()) {
      r.exists = true;
      r.readOnly = F().disk.find(m)->second.readOnly;
    }
    return r;
  }
  std::string dir = F().dir;
  for (const std::string& part : parts) {
    const bool dots = part == "." || part == "..";
    const std::string m = part.empty() ? std::string() : dots ? part : Match(dir, part);
    if (m.empty() || !fs::is_directory(dir + "/" + m)) {
      r.error = kDosPathNotFound;
      return r;
    }
    dir += "/" + m;
  }
  const std::string m = Match(dir, last);
  r.path = dir + "/" + (m.empty() ? (asGiven ? last : Upper(last)) : m);
  struct stat st;
  if (!m.empty() && stat(r.path.c_str(), &st) == 0) {
    r.exists = true;
    r.isDir = S_ISDIR(st.st_mode);
    r.readOnly = (st.st_mode & S_IWUSR) == 0;
  }
  return r;
}

// What the injections hold for this call of `op`.
struct Fired {
  uint16_t fail = 0;
  int32_t limit = -1;  // at most this many bytes move
};

Fired Tick(FileOp op) {
  Fired fired;
  auto& list = F().injections;
  for (auto it = list.begin(); it != list.end();) {
    if (it->op != op || --it->countdown != 0) {
      ++it;
      continue;
    }
    if (it->kind == Injection::kFail) fired.fail = it->value;
    else fired.limit = it->value;
    it = list.erase(it);
  }
  return fired;
}

void Inject(FileOp op, unsigned n, Injection::Kind kind, uint16_t value) {
  if (n == 0) n = 1;
  F().injections.push_back({op, n, kind, value});
}

uint16_t Fail(uint16_t code) {
  if (F().pending == 0) F().pending = code;
  return code;
}

void Log(FileOp op, std::string name, FileHandle h, uint32_t count, uint32_t result, uint16_t error) {
  F().log.push_back({op, std::move(name), h, count, result, error});
}

OpenFile* Handle(FileHandle h) {
  if (h < kFirstHandle || h >= kHandles || !F().handles[h].open) return nullptr;
  return &F().handles[h];
}

void CloseHost(OpenFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.memory = nullptr;
  f = OpenFile{};
}

uint16_t ErrnoCode() { return errno == ENOENT ? kDosFileNotFound : errno == EMFILE ? kDosTooManyOpenFiles : kDosAccessDenied; }

enum class Access { kRead, kWrite, kCreate };

FileHandle Open(const char* name, Access access) {
  const FileOp op = access == Access::kCreate ? FileOp::Create : FileOp::Open;
  const std::string shown = name ? name : "";
  auto failed = [&](uint16_t code) {
    Log(op, shown, kNoHandle, 0, 0, Fail(code));
    return kNoHandle;
  };
  if (const Fired fired = Tick(op); fired.fail) return failed(fired.fail);
  const Resolved r = Resolve(name);
  if (r.error) return failed(access == Access::kCreate ? kDosPathNotFound : r.error);
  if (access != Access::kCreate && !r.exists) return failed(kDosFileNotFound);
  if (r.isDir) return failed(kDosAccessDenied);
  if (access != Access::kRead && r.exists && r.readOnly) return failed(kDosAccessDenied);
  int h = kFirstHandle;
  while (h < kHandles && F().handles[h].open) ++h;
  if (h == kHandles) return failed(kDosTooManyOpenFiles);
  OpenFile& f = F().handles[h];
  if (F().onMemoryDisk) {
    MemoryFile& file = F().disk[r.path];
    if (access == Access::kCreate) file.bytes.clear();
    f.memory = &file.bytes;
  } else {
    const int flags =
        access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_RDWR : O_RDWR | O_CREAT | O_TRUNC;
    const int fd = ::open(r.path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return failed(ErrnoCode());
    f.fd = fd;
  }
  f.open = true;
  f.canRead = access != Access::kWrite;  // DOS create opens for reading and writing
  f.canWrite = access != Access::kRead;
  f.pos = 0;
  f.path = r.path;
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
  ssize_t n = 0;
  if (f->memory) {
    n = f->pos < f->memory->size() ? std::min<size_t>(want, f->memory->size() - f->pos) : 0;
    if (n) memcpy(buffer, f->memory->data() + f->pos, static_cast<size_t>(n));
  } else if (want) {
    n = ::pread(f->fd, buffer, want, f->pos);
  }
  const uint16_t got = n > 0 ? static_cast<uint16_t>(n) : 0;
  f->pos += got;
  Log(FileOp::Read, "", h, count, got, 0);
  return got;
}

}  // namespace

// ---- Test set-up and queries ----

void SetFileDirectory(const std::string& path) { F().dir = path; }
const std::string& FileDirectory() { return F().dir; }

std::string HostPath(const std::string& name) {
  const Resolved r = Resolve(name.c_str());
  return r.error ? F().dir + "/" + name : r.path;
}

void UseMemoryDisk(bool on) { F().onMemoryDisk = on; }

void WriteHostFile(const std::string& name, std::string_view bytes, bool readOnly) {
  const Resolved r = Resolve(name.c_str(), true);
  if (F().onMemoryDisk) {
    F().disk[r.path] = MemoryFile{std::string(bytes), readOnly};
    return;
  }
  const std::string path = r.error ? F().dir + "/" + name : r.path;
  if (r.exists) ::chmod(path.c_str(), 0644);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  ::chmod(path.c_str(), readOnly ? 0444 : 0644);
}

bool HostFileExists(const std::string& name) { return Resolve(name.c_str()).exists; }

std::string ReadHostFile(const std::string& name) {
  const Resolved r = Resolve(name.c_str());
  if (!r.exists || r.isDir) return {};
  if (F().onMemoryDisk) return F().disk[r.path].bytes;
  std::ifstream in(r.path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetHostReadOnly(const std::string& name, bool readOnly) {
  if (F().onMemoryDisk) {
    const Resolved r = Resolve(name.c_str());
    if (r.exists) F().disk[r.path].readOnly = readOnly;
    return;
  }
  ::chmod(HostPath(name).c_str(), readOnly ? 0444 : 0644);
}

void FailNth(FileOp op, unsigned n, uint16_t code) { Inject(op, n, Injection::kFail, code); }
void ShortReadNth(unsigned n, uint16_t bytes) { Inject(FileOp::Read, n, Injection::kShort, bytes); }
void ShortWriteNth(unsigned n, uint16_t bytes) { Inject(FileOp::Write, n, Injection::kShort, bytes); }
void SetDiskFreeBytes(uint64_t bytes) { F().diskFree = bytes; }

const std::vector<FileEvent>& FileLog() { return F().log; }
void ClearFileLog() { F().log.clear(); }
uint16_t PendingIoError() { return F().pending; }

size_t OpenFileCount() {
  return static_cast<size_t>(std::count_if(std::begin(F().handles), std::end(F().handles),
                                           [](const OpenFile& f) { return f.open; }));
}

void internal::FilesProgramStart() {
  FilesProgramEnd();
  F().pending = 0;
}

size_t internal::FilesProgramEnd() {
  const size_t open = OpenFileCount();
  for (OpenFile& f : F().handles) CloseHost(f);
  return open;
}

void internal::ResetFiles() {
  for (OpenFile& f : F().handles) CloseHost(f);
  F() = Files{};
  F().dir = Scratch();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(F().dir, ec)) fs::remove_all(e.path(), ec);
}

}  // namespace host

// ---- The platform's file services ----

using host::FileOp;

FileHandle FileOpenRead(const char* name) { return host::Open(name, host::Access::kRead); }
FileHandle FileOpenWrite(const char* name) { return host::Open(name, host::Access::kWrite); }
FileHandle FileCreate(const char* name) { return host::Open(name, host::Access::kCreate); }

uint16_t FileRead(FileHandle f, void* buffer, uint16_t count) {
  return host::Read(f, static_cast<uint8_t*>(buffer), count);
}

// From offset 0, at most 65,535 bytes: the block never wraps its segment and
// lies inside the simulated memory, so the bytes go straight there.
uint16_t FileReadFar(FileHandle f, Segment buffer, uint16_t count) {
  return host::Read(f, host::MemoryAt(buffer, 0), count);
}

uint16_t FileWrite(FileHandle h, const void* buffer, uint16_t count) {
  const host::Fired fired = host::Tick(FileOp::Write);
  host::OpenFile* f = host::Handle(h);
  uint16_t error = fired.fail;
  if (!error && !f) error = host::kDosInvalidHandle;
  if (!error && !f->canWrite) error = kDosAccessDenied;
  if (error) {
    host::Log(FileOp::Write, "", h, count, 0, host::Fail(error));
    return 0;
  }
  if (count == 0) {  // DOS: a write of nothing sets the file's end here
    if (f->memory) {
      f->memory->resize(f->pos);
    } else if (::ftruncate(f->fd, f->pos) != 0) {
      host::Log(FileOp::Write, "", h, 0, 0, host::Fail(kDosAccessDenied));
      return 0;
    }
    host::Log(FileOp::Write, "", h, 0, 0, 0);
    return 0;
  }
  uint64_t n = count;
  if (fired.limit >= 0) n = std::min<uint64_t>(n, static_cast<uint64_t>(fired.limit));
  n = std::min(n, host::F().diskFree);
  ssize_t stored = 0;
  if (f->memory && n) {
    if (f->memory->size() < f->pos + n) f->memory->resize(f->pos + n);
    memcpy(f->memory->data() + f->pos, buffer, n);
    stored = static_cast<ssize_t>(n);
  } else if (n) {
    stored = ::pwrite(f->fd, buffer, n, f->pos);
  }
  const uint16_t put = stored > 0 ? static_cast<uint16_t>(stored) : 0;
  if (host::F().diskFree != UINT64_MAX) host::F().diskFree -= put;
  f->pos += put;
  host::Log(FileOp::Write, "", h, count, put, 0);
  return put;
}

namespace host {
namespace {

// The size of the open file behind `h` for `op`, or the DOS error of the call.
uint16_t SizeOf(FileOp op, FileHandle h, OpenFile*& f, uint64_t& size) {
  const Fired fired = Tick(op);
  f = Handle(h);
  if (fired.fail) return fired.fail;
  if (!f) return kDosInvalidHandle;
  if (f->memory) {
    size = f->memory->size();
    return 0;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) return kDosAccessDenied;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

}  // namespace
}  // namespace host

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
  if (f) host::CloseHost(*f);  // an injected failure still releases the handle
  const uint16_t error = fired.fail ? fired.fail : f ? 0 : host::kDosInvalidHandle;
  host::Log(FileOp::Close, "", h, 0, 0, error ? host::Fail(error) : 0);
}

void FileDelete(const char* name) {
  const std::string shown = name ? name : "";
  const host::Fired fired = host::Tick(FileOp::Delete);
  const host::Resolved r = host::Resolve(name);
  uint16_t error = fired.fail ? fired.fail : r.error;
  if (!error && !r.exists) error = kDosFileNotFound;
  if (!error && (r.isDir || r.readOnly)) error = kDosAccessDenied;
  if (!error && host::F().onMemoryDisk) host::F().disk.erase(r.path);
  else if (!error && ::unlink(r.path.c_str()) != 0) error = host::ErrnoCode();
  host::Log(FileOp::Delete, shown, host::kNoHandle, 0, 0, error ? host::Fail(error) : 0);
}

void FileRename(const char* from, const char* to) {
  const std::string shown = from ? from : "";
  const host::Fired fired = host::Tick(FileOp::Rename);
  const host::Resolved a = host::Resolve(from);
  const host::Resolved b = host::Resolve(to);
  uint16_t error = fired.fail ? fired.fail : a.error;
  if (!error && !a.exists) error = kDosFileNotFound;
  if (!error && b.error) error = host::kDosPathNotFound;
  if (!error && b.exists) error = kDosAccessDenied;  // DOS never replaces a file by renaming
  if (!error && host::F().onMemoryDisk) {
    auto node = host::F().disk.extract(a.path);
    node.key() = b.path;
    host::F().disk.insert(std::move(node));
  } else if (!error && std::rename(a.path.c_str(), b.path.c_str()) != 0) {
    error = host::ErrnoCode();
  }
  host::Log(FileOp::Rename, shown + " -> " + (to ? to : ""), host::kNoHandle, 0, 0, error ? host::Fail(error) : 0);
}

uint16_t IoResult() {
  const uint16_t e = host::F().pending;
  host::F().pending = 0;
  return e;
}

void IoCheck() {
  const uint16_t e = IoResult();
  if (e != 0) RunError(e);
}
