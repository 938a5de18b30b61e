// Comparing memory images in tests: a failure names the first differing
// offset instead of printing 64 KiB.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// Empty when equal; otherwise the first offset that differs and both bytes.
inline std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char s[80];
      snprintf(s, sizeof s, "offset %zu holds %02Xh, expected %02Xh", i, got[i], want[i]);
      return s;
    }
  return "";
}
