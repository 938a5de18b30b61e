/*
 * Makes one bounded binary read into the caller's buffer, then trims the buffer to the bytes that
 * arrived.
 */
#include "whole_file.h"

#include <filesystem>
#include <fstream>

namespace host {

bool ReadWholeFile(const std::string& path, const std::string& what, size_t maxBytes, std::vector<uint8_t>& bytes,
                   std::string& error) {
  std::error_code ec;
  // With ec this does not throw: a missing path gives false and is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": a directory, not a " + what;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the " + what;
    return false;
  }
  // One byte more than the longest input tells a longer file from one that fits.
  bytes.resize(maxBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets eof and fail, not bad, so it passes here.
  if (in.bad()) {
    error = path + ": cannot read the " + what;
    return false;
  }
  // With maxBytes 4, a 3-byte file leaves 3, a 9-byte one 5, refused below.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > maxBytes) {
    error = path + ": longer than a " + what + " can be (" + std::to_string(maxBytes) + " bytes at most)";
    return false;
  }
  return true;
}

}  // namespace host
