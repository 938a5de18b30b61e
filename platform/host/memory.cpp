// The PC's memory: one array for the whole real-mode address space, filled
// at power-on with a fixed pattern, so that memory nobody wrote (a fresh heap
// block, a VBE block the BIOS left alone) holds recognisable, non-zero bytes.
#include "hostpc.h"
#include "internal.h"

namespace host {

uint8_t g_memory[kMemoryBytes];

std::string internal::Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(digits, '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[i] = kDigits[value & 15];
  return s;
}

uint8_t PowerOnByte(uint32_t linear) { return static_cast<uint8_t>((linear * 2654435761u) >> 24); }

void PokeBytes(Segment seg, uint16_t off, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) Poke8(seg, static_cast<uint16_t>(off + i), static_cast<uint8_t>(bytes[i]));
}

std::vector<uint8_t> PeekBytes(Segment seg, uint16_t off, size_t count) {
  std::vector<uint8_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = Peek8(seg, static_cast<uint16_t>(off + i));
  return v;
}

void FillMemory(Segment seg, uint16_t off, size_t count, uint8_t value) {
  for (size_t i = 0; i < count; ++i) Poke8(seg, static_cast<uint16_t>(off + i), value);
}

void internal::ResetMemory() {
  for (uint32_t i = 0; i < kMemoryBytes; ++i) g_memory[i] = PowerOnByte(i);
}

}  // namespace host
