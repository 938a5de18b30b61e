// Host target: the hardware primitives over the simulated PC.
//
// The PC's memory is one byte array covering every address a real-mode
// program can form (segment * 16 + offset, up to FFFF:FFFF = 10FFEFh), so a
// far access is one index into it.  Port I/O and software interrupts go to the
// simulated devices (hostpc.h); a block copy to VGA memory tells the display
// that a frame was shown.  Included by platform.h after Segment and BiosRegs.
#pragma once

#include <stdint.h>

namespace host {

// 1 MiB + 64 KiB reaches FFFF:FFFF; the slack keeps a 32-bit access at the
// very last offset inside the array.
constexpr uint32_t kMemoryBytes = 0x110000 + 16;
extern uint8_t g_memory[kMemoryBytes];

inline uint8_t* MemoryAt(Segment seg, uint16_t off) { return g_memory + (static_cast<uint32_t>(seg) << 4) + off; }

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
void BlockCopied(Segment dst);  // a block copy has just finished (to VGA memory: a frame shown)

// Little-endian loads and stores of the memory array that leave the held
// segments alone: for the simulator's own devices and BIOS, which on DOS do
// not touch FS and GS either.
inline uint32_t LoadLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
inline void StoreLe(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
inline uint8_t Peek8(Segment seg, uint16_t off) { return *MemoryAt(seg, off); }
inline void Poke8(Segment seg, uint16_t off, uint8_t v) { *MemoryAt(seg, off) = v; }
inline uint16_t Peek16(Segment seg, uint16_t off) { return static_cast<uint16_t>(LoadLe(MemoryAt(seg, off), 2)); }
inline void Poke16(Segment seg, uint16_t off, uint16_t v) { StoreLe(MemoryAt(seg, off), 2, v); }
inline uint32_t Peek32(Segment seg, uint16_t off) { return LoadLe(MemoryAt(seg, off), 4); }
inline void Poke32(Segment seg, uint16_t off, uint32_t v) { StoreLe(MemoryAt(seg, off), 4, v); }

// Hot loops hold their segments for a whole pass: a source to read and a
// target to write (FS and GS on DOS).
inline uint8_t* g_source = g_memory;
inline uint8_t* g_target = g_memory;

}  // namespace host

inline uint8_t In8(uint16_t port) { return host::PortIn(port); }
inline void Out8(uint16_t port, uint8_t v) { host::PortOut(port, v); }

inline void SelectSource(Segment seg) { host::g_source = host::MemoryAt(seg, 0); }
inline void SelectTarget(Segment seg) { host::g_target = host::MemoryAt(seg, 0); }

// On DOS a far access loads its segment into FS, so it ends a source
// selection and leaves that segment selected: the same here.
inline uint8_t FarPeek8(Segment seg, uint16_t off) {
  SelectSource(seg);
  return host::Peek8(seg, off);
}
inline uint16_t FarPeek16(Segment seg, uint16_t off) {
  SelectSource(seg);
  return host::Peek16(seg, off);
}
inline uint32_t FarPeek32(Segment seg, uint16_t off) {
  SelectSource(seg);
  return host::Peek32(seg, off);
}
inline void FarPoke8(Segment seg, uint16_t off, uint8_t v) {
  SelectSource(seg);
  host::Poke8(seg, off, v);
}
inline void FarPoke16(Segment seg, uint16_t off, uint16_t v) {
  SelectSource(seg);
  host::Poke16(seg, off, v);
}
inline void FarPoke32(Segment seg, uint16_t off, uint32_t v) {
  SelectSource(seg);
  host::Poke32(seg, off, v);
}

inline uint8_t Source8(uint16_t off) { return host::g_source[off]; }
inline void SetTarget8(uint16_t off, uint8_t v) { host::g_target[off] = v; }
inline void ScatterTarget8(uint32_t base, const uint16_t* offsets, uint32_t count, uint8_t value) {
  for (; count; --count) host::g_target[static_cast<uint16_t>(base + *offsets++)] = value;
}
inline void FarRead32(Segment seg, void* near, uint16_t dwords) {
  __builtin_memcpy(near, host::MemoryAt(seg, 0), static_cast<size_t>(dwords) * 4);
}
inline void FarWrite32(Segment seg, uint16_t off, const void* near, uint16_t dwords) {
  const uint8_t* from = static_cast<const uint8_t*>(near);
  for (uint32_t i = 0; i < dwords * 4u; ++i) host::Poke8(seg, static_cast<uint16_t>(off + i), from[i]);  // DI wraps
}
inline bool FarEqual32(Segment seg, const void* near, uint16_t dwords) {
  return __builtin_memcmp(near, host::MemoryAt(seg, 0), static_cast<size_t>(dwords) * 4) == 0;
}
// The picture loader's runs are short (at most 63 bytes, most of them only a
// few): overlapping stores of the widest size that fits, the shortest runs
// tested first, rather than a call.
inline void FillTarget8(uint32_t off, uint8_t value, uint32_t count) {
  if (off + count > 0x10000) {
    for (; count; --count) host::g_target[static_cast<uint16_t>(off++)] = value;  // wraps as DI does
    return;
  }
  uint8_t* p = host::g_target + off;
  if (count < 4) {
    if (count) {
      p[0] = value;
      p[count >> 1] = value;
      p[count - 1] = value;
    }
    return;
  }
  const uint64_t v = 0x0101010101010101ull * value;
  if (count < 8) {
    __builtin_memcpy(p, &v, 4);
    __builtin_memcpy(p + count - 4, &v, 4);
    return;
  }
  if (count < 16) {
    __builtin_memcpy(p, &v, 8);
    __builtin_memcpy(p + count - 8, &v, 8);
    return;
  }
  typedef uint8_t Bytes16 __attribute__((vector_size(16), aligned(1), may_alias));
  Bytes16 w;
  for (int k = 0; k < 16; ++k) w[k] = value;
  uint8_t* const last = p + count - 16;
  for (; p < last; p += 16) *reinterpret_cast<Bytes16*>(p) = w;
  *reinterpret_cast<Bytes16*>(last) = w;
}
template <int D>
inline uint32_t Source8At(uint32_t base) {
  return host::g_source[static_cast<uint16_t>(base + D)];
}
template <int D>
inline uint32_t Source16At(uint32_t base) {
  return Source8At<D>(base) | Source8At<D + 1>(base) << 8;
}
template <int D>
inline uint32_t Source32At(uint32_t base) {
  return host::LoadLe(host::g_source + static_cast<uint16_t>(base + D), 4);
}
template <int D>
inline void SetTarget8At(uint32_t base, uint8_t v) {
  host::g_target[static_cast<uint16_t>(base + D)] = v;
}

// `dwords` 32-bit stores from offset 0 upward; the offset is 16 bits, as DI is.
inline void FarFill32(Segment dst, uint32_t value, uint16_t dwords) {
  for (uint32_t i = 0; i < dwords; ++i) host::Poke32(dst, static_cast<uint16_t>(i * 4), value);
}

// `dwords` 32-bit moves from offset 0 upward, one after the other (an
// overlapping copy behaves as `rep movsd` does).
inline void FarCopy32(Segment src, Segment dst, uint16_t dwords) {
  for (uint32_t i = 0; i < dwords; ++i) {
    const uint16_t off = static_cast<uint16_t>(i * 4);
    host::Poke32(dst, off, host::Peek32(src, off));
  }
  host::BlockCopied(dst);
}

// `lines` runs of `dwords` 32-bit stores from `off`, each run `pitch` bytes
// after the one before; the offsets are 16 bits, as DI is.
inline void FarFillLines32(Segment dst, uint16_t off, uint32_t value, uint16_t dwords, uint16_t lines, uint16_t pitch) {
  for (; lines; --lines, off = static_cast<uint16_t>(off + pitch))
    for (uint32_t i = 0; i < dwords; ++i) host::Poke32(dst, static_cast<uint16_t>(off + i * 4), value);
}

// The same runs moved from `src` to the same offsets of `dst`, as one block
// copy.
inline void FarCopyLines32(Segment src, Segment dst, uint16_t off, uint16_t dwords, uint16_t lines, uint16_t pitch) {
  for (; lines; --lines, off = static_cast<uint16_t>(off + pitch))
    for (uint32_t i = 0; i < dwords; ++i) {
      const uint16_t at = static_cast<uint16_t>(off + i * 4);
      host::Poke32(dst, at, host::Peek32(src, at));
    }
  host::BlockCopied(dst);
}

// One software interrupt.  `in` and `out` may be the same object.
void IntCall(uint8_t vector, const BiosRegs& in, BiosRegs& out);
