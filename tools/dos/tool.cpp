/*
 * Takes the program's command tail from its PSP, cuts it into words or returns what follows some
 * of them, turns digit strings into 16-bit numbers and writes a buffer out as one file.
 * CommandWords and CommandRest each copy the tail afresh into a static buffer of their own, so
 * they can be called in either order. The pointers they hand out stay good until the next call of
 * the same function.
 */
#include "tools/dos/tool.h"

namespace {

constexpr uint16_t kTailLength = 0x80;  // PSP: length byte, then the characters, then CR
char tail[128];
char rest[128];

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The command tail copied out of the PSP into `into`, ASCIIZ.
uint8_t ReadTail(char* into) {
  const Segment psp = OwnSegment();
  uint8_t n = FarPeek8(psp, kTailLength);
  if (n > 126) n = 126;
  for (uint8_t i = 0; i < n; ++i) {
    into[i] = static_cast<char>(FarPeek8(psp, kTailLength + 1 + i));
    // Lowering n also ends the loop: a CR at index 5 makes n 5, and the terminator then replaces
    // the CR.
    if (into[i] == '\r') n = i;
  }
  into[n] = 0;
  return n;
}

}  // namespace

Segment OwnSegment() {
  BiosRegs r;
  InitRegs(r);
  return r.ds;
}

uint8_t CommandWords(const char* words[kMaxWords]) {
  const uint8_t n = ReadTail(tail);
  uint8_t count = 0;
  for (uint8_t i = 0; i < n && tail[i];) {
    if (Blank(tail[i])) {
      // The zero written over a blank is what ends the word before it.
      tail[i++] = 0;
      continue;
    }
    if (count == kMaxWords) break;
    words[count++] = &tail[i];
    while (i < n && tail[i] && !Blank(tail[i])) ++i;
  }
  return count;
}

const char* CommandRest(uint8_t skip) {
  const uint8_t n = ReadTail(rest);
  uint8_t i = 0;
  for (uint8_t w = 0; w <= skip; ++w) {
    while (i < n && Blank(rest[i])) ++i;
    if (w == skip) break;
    while (i < n && !Blank(rest[i])) ++i;
  }
  return &rest[i];
}

bool ParseHex(const char* word, uint16_t& value) {
  uint32_t v = 0;
  if (!*word) return false;
  for (; *word; ++word) {
    const char c = *word;
    uint8_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      d = static_cast<uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      d = static_cast<uint8_t>(c - 'a' + 10);
    else
      return false;
    v = v * 16 + d;
    // Checked at each digit, so v * 16 + d starts from at most 0xffff and cannot wrap 32 bits.
    if (v > 0xffff) return false;
  }
  value = static_cast<uint16_t>(v);
  return true;
}

bool ParseDecimal(const char* word, uint16_t& value) {
  uint32_t v = 0;
  if (!*word) return false;
  for (; *word; ++word) {
    if (*word < '0' || *word > '9') return false;
    v = v * 10 + static_cast<uint8_t>(*word - '0');
    if (v > 0xffff) return false;
  }
  value = static_cast<uint16_t>(v);
  return true;
}

bool WriteWholeFile(const char* name, const void* data, uint16_t count) {
  IoResult();
  const FileHandle f = FileCreate(name);
  if (IoResult() != 0) return false;
  const uint16_t written = FileWrite(f, data, count);
  FileClose(f);
  return IoResult() == 0 && written == count;
}
