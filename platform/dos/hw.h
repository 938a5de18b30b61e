// DOS target: the hardware primitives as inline assembly.
//
// Far memory is reached through FS (free on a 386, so one override per access
// and no save/restore); block fill and copy are single `rep stosd` / `rep
// movsd` runs with ES (and DS) restored afterwards, because the compiler
// assumes ES == DS for its own string instructions.
#pragma once

#include <stdint.h>

inline uint8_t In8(uint16_t port) {
  uint8_t v;
  asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

inline void Out8(uint16_t port, uint8_t v) { asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port)); }

inline uint8_t FarPeek8(Segment seg, uint16_t off) {
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
  return v;
}

inline uint16_t FarPeek16(Segment seg, uint16_t off) {
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
  return v;
}

inline uint32_t FarPeek32(Segment seg, uint16_t off) {
  uint32_t v;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%k2), %0" : "=r"(v) : "r"(seg), "r"((uint32_t)off) : "memory");
  return v;
}

inline void FarPoke8(Segment seg, uint16_t off, uint8_t v) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)" : : "r"(seg), "r"((uint32_t)off), "q"(v) : "memory");
}

inline void FarPoke16(Segment seg, uint16_t off, uint16_t v) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)" : : "r"(seg), "r"((uint32_t)off), "r"(v) : "memory");
}

inline void FarPoke32(Segment seg, uint16_t off, uint32_t v) {
  asm volatile("movw %w0, %%fs\n\tmovl %2, %%fs:(%k1)" : : "r"(seg), "r"((uint32_t)off), "r"(v) : "memory");
}

// Hot loops hold their segments for a whole pass: FS for reading (the
// source), GS for writing (the target).  FarPeek*/FarPoke* load FS anew, so
// a source selection lasts until the next of those; IntCall saves and
// restores both around the interrupt.
inline void SelectSource(Segment seg) { asm volatile("movw %w0, %%fs" : : "r"(seg) : "memory"); }
inline void SelectTarget(Segment seg) { asm volatile("movw %w0, %%gs" : : "r"(seg) : "memory"); }

inline uint8_t Source8(uint16_t off) {
  uint8_t v;
  asm volatile("movb %%fs:(%k1), %0" : "=q"(v) : "r"((uint32_t)off) : "memory");
  return v;
}

// The same at base + a constant displacement, folded into the instruction;
// base + D must lie below 65,536.  The base is 32-bit so that a loop
// variable goes into the address as it is.
template <int D>
inline __attribute__((always_inline)) uint32_t Source8At(uint32_t base) {
  uint32_t v;
  asm volatile("movzbl %%fs:%c2(%1), %0" : "=r"(v) : "r"(base), "i"(D) : "memory");
  return v;
}

template <int D>
inline __attribute__((always_inline)) uint32_t Source16At(uint32_t base) {
  uint32_t v;
  asm volatile("movzwl %%fs:%c2(%1), %0" : "=r"(v) : "r"(base), "i"(D) : "memory");
  return v;
}

template <int D>
inline __attribute__((always_inline)) uint32_t Source32At(uint32_t base) {
  uint32_t v;
  asm volatile("movl %%fs:%c2(%1), %0" : "=r"(v) : "r"(base), "i"(D) : "memory");
  return v;
}

template <int D>
inline __attribute__((always_inline)) void SetTarget8At(uint32_t base, uint8_t v) {
  asm volatile("movb %1, %%gs:%c2(%0)" : : "r"(base), "q"(v), "i"(D) : "memory");
}

inline void SetTarget8(uint16_t off, uint8_t v) {
  asm volatile("movb %1, %%gs:(%k0)" : : "r"((uint32_t)off), "q"(v) : "memory");
}

// `count` bytes of `value` from `off` of the target segment: `rep stosb`
// with ES taken from GS for the run and restored.
inline void FillTarget8(uint32_t off, uint8_t value, uint32_t count) {
  asm volatile("pushw %%es\n\tmovw %%gs, %%dx\n\tmovw %%dx, %%es\n\trep stosb\n\tpopw %%es"
               : "+D"(off), "+c"(count)
               : "a"(value)
               : "edx", "memory");
}

// `value` at base + offsets[i] of the target segment for each of `count`
// 16-bit offsets in near memory: three instructions a byte.
inline void ScatterTarget8(uint32_t base, const uint16_t* offsets, uint32_t count, uint8_t value) {
  if (count == 0) return;
  uint32_t ax = 0;
  asm volatile("1:\n\tlodsw\n\tmovb %b5, %%gs:(%4,%0)\n\tloop 1b"
               : "+a"(ax), "+S"(offsets), "+c"(count)
               : "m"(*offsets), "r"(base), "q"(value)
               : "memory");
}

// `dwords` dwords from offset 0 of `seg` into near memory (`rep movsd`).
inline void FarRead32(Segment seg, void* near, uint16_t dwords) {
  uint32_t si = 0, cx = dwords;
  void* di = near;
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsl\n\tpopw %%ds"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "d"(seg)
               : "memory");
}

// `dwords` dwords from near memory to `off` of `seg` (`rep movsd`).
inline void FarWrite32(Segment seg, uint16_t off, const void* near, uint16_t dwords) {
  uint32_t di = off, cx = dwords;
  const void* si = near;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsl\n\tpopw %%es"
               : "+D"(di), "+S"(si), "+c"(cx)
               : "r"(seg)
               : "memory");
}

// True when `dwords` dwords from offset 0 of `seg` equal those of near
// memory (`repe cmpsd`).
inline bool FarEqual32(Segment seg, const void* near, uint16_t dwords) {
  uint32_t di = 0, cx = dwords;
  const void* si = near;
  bool equal;
  asm volatile("pushw %%es\n\tmovw %w4, %%es\n\trepe cmpsl\n\tpopw %%es"
               : "+S"(si), "+D"(di), "+c"(cx), "=@ccz"(equal)
               : "d"(seg)
               : "memory");
  return equal;
}

// `dwords` 32-bit stores of `value` from offset 0 of `dst`, ascending.
inline void FarFill32(Segment dst, uint32_t value, uint16_t dwords) {
  uint32_t di = 0, cx = dwords;
  asm volatile("pushw %%es\n\tmovw %w4, %%es\n\trep stosl\n\tpopw %%es"
               : "=D"(di), "=c"(cx)
               : "0"(di), "1"(cx), "r"(dst), "a"(value)
               : "memory");
}

// `dwords` 32-bit moves from offset 0 of `src` to offset 0 of `dst`, ascending.
inline void FarCopy32(Segment src, Segment dst, uint16_t dwords) {
  uint32_t si = 0, di = 0, cx = dwords;
  asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w6, %%es\n\tmovw %w7, %%ds\n\trep movsl\n\tpopw %%es\n\tpopw %%ds"
               : "=S"(si), "=D"(di), "=c"(cx)
               : "0"(si), "1"(di), "2"(cx), "a"(dst), "d"(src)
               : "memory");
}

// `lines` runs of `dwords` 32-bit stores of `value` (`rep stosd` each), the
// first from `off` of `dst`, each next one `pitch` bytes after the one
// before; every offset stays below 65,536.
inline void FarFillLines32(Segment dst, uint16_t off, uint32_t value, uint16_t dwords, uint16_t lines, uint16_t pitch) {
  uint32_t di = off, cx, n = dwords, skip = pitch - 4u * dwords, left = lines;
  // Register operands only: a memory operand could be addressed from ESP,
  // which the push moves.
  asm volatile(
      "pushw %%es\n\tmovw %w[seg], %%es\n"
      "1:\n\tmovl %[n], %%ecx\n\trep stosl\n\taddl %[skip], %%edi\n\tdecl %[left]\n\tjnz 1b\n\t"
      "popw %%es"
      : "+D"(di), "=&c"(cx), [left] "+r"(left)
      : [n] "r"(n), [skip] "r"(skip), [seg] "r"(dst), "a"(value)
      : "memory");
}

// The same runs moved from `src` to the same offsets of `dst` (`rep movsd`
// each).
inline void FarCopyLines32(Segment src, Segment dst, uint16_t off, uint16_t dwords, uint16_t lines, uint16_t pitch) {
  uint32_t si = off, di = off, n = dwords, skip = pitch - 4u * dwords, left = lines;
  // Register operands only (a memory operand could be addressed from ESP,
  // which the pushes move); the count of a line waits on the stack while
  // it is copied, so that both segments fit in registers.
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %w[to], %%es\n\tmovw %w[from], %%ds\n"
      "1:\n\tpushl %%ecx\n\trep movsl\n\tpopl %%ecx\n\taddl %[skip], %%esi\n\taddl %[skip], %%edi\n\t"
      "decl %[left]\n\tjnz 1b\n\tpopw %%es\n\tpopw %%ds"
      : "+S"(si), "+D"(di), "+c"(n), [left] "+r"(left)
      : [skip] "r"(skip), [to] "r"(dst), [from] "r"(src)
      : "memory");
}

// One software interrupt with every general and segment register set from
// `in` and read back into `out` (intcall.S).
extern "C" void IntCall(uint8_t vector, const BiosRegs& in, BiosRegs& out);
