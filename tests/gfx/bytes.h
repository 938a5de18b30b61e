// Memory images in tests: whole 64 KiB blocks put into and read back from
// the simulated memory, reproducible noise to fill them with, and a
// comparison whose failure names the first differing offset instead of
// printing 64 KiB.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "hostpc.h"

// What one slot request really gets: 4096 paragraphs.
constexpr size_t kBlockBytes = 65536;

// The whole block at `seg`.
inline std::vector<uint8_t> BlockOf(Segment seg) { return host::PeekBytes(seg, 0, kBlockBytes); }

// Writes `bytes` from offset 0 of `seg` through the far accesses.
inline void PutBlock(Segment seg, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) FarPoke8(seg, static_cast<uint16_t>(i), bytes[i]);
}

// `n` bytes of every value, the same for the same seed.
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Empty when equal; otherwise the first offset that differs and both bytes.
inline std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char s[80];
      snprintf(s, sizeof s, "offset %zu holds %02Xh, expected %02Xh", i, got[i], want[i]);
      return s;
    }
  return "";
}
