/*
 * Builds length-counted strings in place; every append, numbers included, goes through
 * TextAppendChar, whose test alone keeps writes inside the array.
 */
#include "lib/text.h"

void TextClear(Text& t) { t.length = 0; }

void TextAppendChar(Text& t, char c) {
  if (t.length < 255) t.chars[t.length++] = c;
}

void TextAppend(Text& t, TextView s) {
  for (uint8_t i = 0; i < s.length; ++i) TextAppendChar(t, s.chars[i]);
}

void TextAppendUnsigned(Text& t, uint32_t value) {
  // Ten places fit the largest value, 4294967295; digits arrive lowest first, so they are appended
  // backward.
  char digits[10];
  uint8_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n) TextAppendChar(t, digits[--n]);
}

void TextAppendDecimal(Text& t, int32_t value) {
  if (value < 0) {
    TextAppendChar(t, '-');
    // Negate in unsigned arithmetic so that the most negative value works.
    TextAppendUnsigned(t, 0u - static_cast<uint32_t>(value));
  } else {
    TextAppendUnsigned(t, static_cast<uint32_t>(value));
  }
}

void TextAppendNumber(Text& t, uint32_t value, uint8_t base) {
  // Higher digits go first: 250 in base 16 recurses with 15 for F, then appends 10 as A.
  if (value >= base) TextAppendNumber(t, value / base, base);
  TextAppendChar(t, "0123456789ABCDEF"[value % base]);
}
