// The host-directory store: DOS files are host files under a working
// directory, names matched ignoring case (the exact spelling first, else the
// first in sorted order), new names spelt in upper case.  A host file without
// its owner write bit is read-only to DOS (checked here, not left to the
// host, because the tests run as root).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file_store.h"
#include "hostpc.h"

namespace host::internal {

namespace {

namespace fs = std::filesystem;

uint16_t ErrnoCode() {
  return errno == ENOENT ? kDosFileNotFound : errno == EMFILE ? kDosTooManyOpenFiles : kDosAccessDenied;
}

// The entry of `dir` whose name equals `name` ignoring case, or empty.
std::string Match(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n == name) return n;
    if (UpperName(n) == UpperName(name)) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

class HostFile : public StoredFile {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  ~HostFile() override { ::close(fd_); }
  uint64_t Size() override {
    struct stat st;
    return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  size_t ReadAt(uint64_t pos, uint8_t* out, size_t count) override {
    const ssize_t n = count ? ::pread(fd_, out, count, static_cast<off_t>(pos)) : 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  size_t WriteAt(uint64_t pos, const uint8_t* bytes, size_t count) override {
    const ssize_t n = count ? ::pwrite(fd_, bytes, count, static_cast<off_t>(pos)) : 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  bool Truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

 private:
  int fd_;
};

class HostDirectory : public FileStore {
 public:
  explicit HostDirectory(std::string dir) : dir_(std::move(dir)) {}

  StoreEntry Find(const DosPath& path, bool asGiven) override {
    StoreEntry r;
    std::string dir = dir_;
    for (const std::string& part : path.dirs) {
      const bool dots = part == "." || part == "..";
      const std::string m = part.empty() ? std::string() : dots ? part : Match(dir, part);
      if (m.empty() || !fs::is_directory(dir + "/" + m)) {
        r.error = kDosPathNotFound;
        return r;
      }
      dir += "/" + m;
    }
    const std::string m = Match(dir, path.last);
    r.key = dir + "/" + (m.empty() ? (asGiven ? path.last : UpperName(path.last)) : m);
    struct stat st;
    if (!m.empty() && stat(r.key.c_str(), &st) == 0) {
      r.exists = true;
      r.isDir = S_ISDIR(st.st_mode);
      r.readOnly = (st.st_mode & S_IWUSR) == 0;
    }
    return r;
  }

  std::unique_ptr<StoredFile> Open(const StoreEntry& e, bool create, bool write, uint16_t& error) override {
    int flags = write ? O_RDWR : O_RDONLY;
    if (create && e.exists && e.readOnly) {
      // A read-only file that DOS let through: replaced, and it keeps the
      // attribute (DOSBox's FAT driver).
      ::chmod(e.key.c_str(), 0644);
      const int fd = ::open(e.key.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
      ::chmod(e.key.c_str(), 0444);
      if (fd < 0) error = ErrnoCode();
      return fd < 0 ? nullptr : std::make_unique<HostFile>(fd);
    }
    if (create) {
      flags = O_RDWR | O_CREAT | O_TRUNC;
    } else if (write && e.readOnly) {
      ::chmod(e.key.c_str(), 0644);  // as above; DOS keeps the attribute
      const int fd = ::open(e.key.c_str(), flags | O_CLOEXEC);
      ::chmod(e.key.c_str(), 0444);
      if (fd < 0) error = ErrnoCode();
      return fd < 0 ? nullptr : std::make_unique<HostFile>(fd);
    }
    const int fd = ::open(e.key.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = ErrnoCode();
      return nullptr;
    }
    return std::make_unique<HostFile>(fd);
  }

  uint16_t Remove(const StoreEntry& e) override { return ::unlink(e.key.c_str()) == 0 ? 0 : ErrnoCode(); }

  uint16_t Rename(const StoreEntry& from, const StoreEntry& to) override {
    return std::rename(from.key.c_str(), to.key.c_str()) == 0 ? 0 : ErrnoCode();
  }

  void SetReadOnly(const StoreEntry& e, bool readOnly) override { ::chmod(e.key.c_str(), readOnly ? 0444 : 0644); }

  void Put(const StoreEntry& e, std::string_view bytes, bool readOnly) override {
    if (e.exists) ::chmod(e.key.c_str(), 0644);
    std::ofstream out(e.key, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    ::chmod(e.key.c_str(), readOnly ? 0444 : 0644);
  }

  std::string Get(const StoreEntry& e) override {
    std::ifstream in(e.key, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string HostPath(const StoreEntry& e) override { return e.key; }

 private:
  std::string dir_;
};

}  // namespace

std::unique_ptr<FileStore> HostDirectoryStore(const std::string& dir) { return std::make_unique<HostDirectory>(dir); }

}  // namespace host::internal
