// Shared pieces of the small DOS programs beside the two: the capture tool
// VBEDUMP (tools/dos/) and the helpers the emulator tests run around a
// program under test (tests/dos/): the command line as words, and number
// parsing.  Built with the same platform layer as the programs.
#pragma once

#include "platform.h"

// The command tail (PSP 80h) split at spaces and tabs into at most
// kMaxWords ASCIIZ words.  Returns the number of words.
constexpr uint8_t kMaxWords = 20;
uint8_t CommandWords(const char* words[kMaxWords]);

// The rest of the command tail after the first `skip` words, as typed
// (leading blanks removed), ASCIIZ; empty when there is nothing more.
const char* CommandRest(uint8_t skip);

// Hexadecimal or decimal digits to a number; false on an empty word, a
// stray character or more than 16 bits.
bool ParseHex(const char* word, uint16_t& value);
bool ParseDecimal(const char* word, uint16_t& value);

// Creates (or truncates) `name` and writes `count` bytes; false on any error.
bool WriteWholeFile(const char* name, const void* data, uint16_t count);

// The program's own segment (CS = DS = ES = SS = PSP in a .COM).
Segment OwnSegment();
