// Where the simulated DOS keeps its files: the back ends behind the file
// services of files.cpp.  A store knows names, bytes and the read-only bit;
// DOS's rules (handles, access modes, error order, rename that never
// replaces, free space, injected faults) live in files.cpp, once for both.
//
//   host directory (file_store_dir.cpp): host files in a working directory,
//       names matched ignoring case, subdirectories as DOS paths;
//   memory disk (file_store_memory.cpp): one flat directory in memory, no
//       host file system calls (the fuzzer and the benchmarks).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host::internal {

// A DOS name as files.cpp has split it: the directories on the way and the
// final name (a leading backslash, a drive letter and '/' already dealt with).
struct DosPath {
  std::vector<std::string> dirs;
  std::string last;
};

// What a name refers to in a store.
struct StoreEntry {
  uint16_t error = 0;  // the name cannot be resolved: DOS error 3 (a directory on the way is missing)
  std::string key;     // the store's own name of the entry, existing or new
  bool exists = false, isDir = false, readOnly = false;
};

// The bytes of one open file.
class StoredFile {
 public:
  virtual ~StoredFile() = default;
  virtual uint64_t Size() = 0;
  virtual size_t ReadAt(uint64_t pos, uint8_t* out, size_t count) = 0;
  virtual size_t WriteAt(uint64_t pos, const uint8_t* bytes, size_t count) = 0;  // what it stored
  virtual bool Truncate(uint64_t size) = 0;
};

// An open file whose bytes are `bytes` in memory (shared with whoever else
// holds them): the memory disk's files, and DOS's buffers of a file.
std::unique_ptr<StoredFile> OpenBytes(std::shared_ptr<std::string> bytes);

class FileStore {
 public:
  virtual ~FileStore() = default;
  // `asGiven`: a new final name keeps its spelling instead of upper case.
  virtual StoreEntry Find(const DosPath& path, bool asGiven) = 0;
  // Opens an existing entry (or makes it, empty, when `create`); null with
  // the DOS error in `error` when the host refuses.
  virtual std::unique_ptr<StoredFile> Open(const StoreEntry& e, bool create, bool write, uint16_t& error) = 0;
  virtual uint16_t Remove(const StoreEntry& e) = 0;                           // DOS error, 0 when done
  virtual uint16_t Rename(const StoreEntry& from, const StoreEntry& to) = 0;  // `to` does not exist
  virtual void SetReadOnly(const StoreEntry& e, bool readOnly) = 0;
  // Test set-up and examination, outside DOS.
  virtual void Put(const StoreEntry& e, std::string_view bytes, bool readOnly) = 0;
  virtual std::string Get(const StoreEntry& e) = 0;
  virtual std::string HostPath(const StoreEntry& e) = 0;  // where a test finds it on the host
};

std::unique_ptr<FileStore> HostDirectoryStore(const std::string& dir);
std::unique_ptr<FileStore> MemoryDiskStore();

// DOS's case-insensitive comparison of names.
std::string UpperName(std::string s);

}  // namespace host::internal
