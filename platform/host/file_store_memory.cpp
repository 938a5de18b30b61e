// The memory-disk store: one flat directory of files held in memory, no
// subdirectories and no host file system calls, for the fuzzer and the
// benchmarks.  Names match ignoring case as in the host directory.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "file_store.h"
#include "hostpc.h"

namespace host::internal {

namespace {

// The bytes are shared with the handles open on the file, so that a file
// deleted while open lives on for them, as an unlinked host file does.
struct MemoryFile {
  std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
  bool readOnly = false;
};

class OpenMemoryFile : public StoredFile {
 public:
  explicit OpenMemoryFile(std::shared_ptr<std::string> bytes) : held_(std::move(bytes)), bytes_(*held_) {}
  uint64_t Size() override { return bytes_.size(); }
  size_t ReadAt(uint64_t pos, uint8_t* out, size_t count) override {
    const size_t n = pos < bytes_.size() ? std::min<size_t>(count, bytes_.size() - pos) : 0;
    if (n) memcpy(out, bytes_.data() + pos, n);
    return n;
  }
  size_t WriteAt(uint64_t pos, const uint8_t* bytes, size_t count) override {
    if (!count) return 0;
    if (bytes_.size() < pos + count) bytes_.resize(pos + count);
    memcpy(bytes_.data() + pos, bytes, count);
    return count;
  }
  bool Truncate(uint64_t size) override {
    bytes_.resize(size);
    return true;
  }

 private:
  std::shared_ptr<std::string> held_;
  std::string& bytes_;
};

class MemoryDisk : public FileStore {
 public:
  StoreEntry Find(const DosPath& path, bool asGiven) override {
    StoreEntry r;
    if (!path.dirs.empty()) {
      r.error = kDosPathNotFound;
      return r;
    }
    std::string m;
    if (disk_.count(path.last)) {
      m = path.last;
    } else {
      for (const auto& [n, file] : disk_)  // in sorted order, as the host directory does
        if (UpperName(n) == UpperName(path.last)) {
          m = n;
          break;
        }
    }
    r.key = m.empty() ? (asGiven ? path.last : UpperName(path.last)) : m;
    if (!m.empty()) {
      r.exists = true;
      r.readOnly = disk_.find(m)->second.readOnly;
    }
    return r;
  }

  std::unique_ptr<StoredFile> Open(const StoreEntry& e, bool create, bool, uint16_t&) override {
    MemoryFile& file = disk_[e.key];
    if (create) file.bytes->clear();  // a read-only file let through keeps its attribute
    return OpenBytes(file.bytes);
  }

  uint16_t Remove(const StoreEntry& e) override {
    disk_.erase(e.key);
    return 0;
  }

  uint16_t Rename(const StoreEntry& from, const StoreEntry& to) override {
    auto node = disk_.extract(from.key);
    node.key() = to.key;
    disk_.insert(std::move(node));
    return 0;
  }

  void SetReadOnly(const StoreEntry& e, bool readOnly) override {
    if (e.exists) disk_[e.key].readOnly = readOnly;
  }

  void Put(const StoreEntry& e, std::string_view bytes, bool readOnly) override {
    disk_[e.key] = MemoryFile{std::make_shared<std::string>(bytes), readOnly};
  }

  std::string Get(const StoreEntry& e) override { return *disk_[e.key].bytes; }

  std::string HostPath(const StoreEntry& e) override { return e.key; }

 private:
  std::map<std::string, MemoryFile> disk_;
};

}  // namespace

std::unique_ptr<StoredFile> OpenBytes(std::shared_ptr<std::string> bytes) {
  return std::make_unique<OpenMemoryFile>(std::move(bytes));
}

std::unique_ptr<FileStore> MemoryDiskStore() { return std::make_unique<MemoryDisk>(); }

}  // namespace host::internal
