// Byte strings of at most 255 characters with an explicit length, and the
// number form the programs show: plain decimal without leading zeros or
// spaces.
#pragma once

#include <stdint.h>

struct Text {
  uint8_t length;
  char chars[255];
};

// A string literal as (chars, length), without its terminating zero.
struct TextView {
  const char* chars;
  uint8_t length;
};

template <unsigned N>
constexpr TextView Literal(const char (&s)[N]) {
  static_assert(N >= 1 && N <= 256, "texts hold at most 255 characters");
  return TextView{s, static_cast<uint8_t>(N - 1)};
}

inline TextView View(const Text& t) { return TextView{t.chars, t.length}; }

// Appending stops silently at 255 characters.
void TextClear(Text& t);
void TextAppend(Text& t, TextView s);
void TextAppendChar(Text& t, char c);
void TextAppendDecimal(Text& t, int32_t value);
void TextAppendUnsigned(Text& t, uint32_t value);

// The digits of `value` in `base` (10, or 16 with upper-case letters), as
// many as it needs.
void TextAppendNumber(Text& t, uint32_t value, uint8_t base);
