// Reads a host file whole, for the simulator's and the tools' inputs (card
// captures, key scripts): a directory, a file that cannot be read, or one
// longer than the input can be (a device without end, say) is refused with one
// message that names the path once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace host {

// `what` names the kind of input in the messages ("capture file", "key
// script"); `maxBytes` is the longest it can be.  Reads at most one byte past
// the limit, so an endless device costs nothing.
bool ReadWholeFile(const std::string& path, const std::string& what, size_t maxBytes, std::vector<uint8_t>& bytes,
                   std::string& error);

}  // namespace host
