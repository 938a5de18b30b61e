// The few C library routines that g++ may call on its own (struct copies,
// __builtin_memcmp), as byte string instructions.
#include <stddef.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  void* d = dst;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

// Whole dwords when it can (a BiosRegs record is 44 bytes), else bytes.
void* memset(void* dst, int c, size_t n) {
  void* d = dst;
  if ((n & 3) == 0) {
    size_t dwords = n >> 2;
    asm volatile("rep stosl" : "+D"(d), "+c"(dwords) : "a"(0x01010101u * static_cast<unsigned char>(c)) : "memory");
  } else {
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
  }
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d <= s || d >= s + n) return memcpy(dst, src, n);
  d += n - 1;
  s += n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  for (; n; --n, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}
}
