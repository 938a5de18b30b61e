/* vmodecfg.h: reads VMODE.CFG, the video mode MODESETU.COM saved, for an
 * engine.  One header, C89 and C++, no library calls: the engine reads the
 * file itself and hands the bytes over.
 *
 *   unsigned char bytes[VMODECFG_BYTES + 1];
 *   unsigned long count = (bytes read from VMODE.CFG, at most sizeof bytes);
 *   VmodeCfg cfg;
 *   int r = ReadVmodeCfg(bytes, count, &cfg);
 *   if (r != VMODECFG_OK) { puts(VmodeCfgProblem(r)); (use mode 13h) }
 *
 * Read one byte more than the record so that a longer file is told from a
 * record.  A record with a field MODESETU.COM never writes (outside the
 * ranges below) is refused too: such bytes are damage, not a choice, for
 * instance the zeros of a disk sector that a power loss left under the
 * name.  When VMODE.CFG is missing, or the result is not VMODECFG_OK, the
 * user has not chosen a mode this engine can trust: use mode 13h
 * (320x200x8) or ask the user to run MODESETU.COM again.
 *
 * The record (docs/FORMATS.md): four little-endian signed 32-bit integers
 * at offsets 0, 4, 8, 12, then one byte at 16.
 *   modeNumber    19 (13h) for 320x200x8; else the VBE mode number (0..1024)
 *                 as probed, without the linear-frame-buffer bit: set the
 *                 mode with VBE function 4F02h and BX = modeNumber | 4000h
 *   width, height the mode's full size (1..65535), also when emulated is 1
 *   bitsPerPixel  8, 15, 16, 24 or 32
 *   emulated      1: the user chose the halved sizes, which the engine
 *                 forms itself (width / 2, height / 2); else 0
 */
#ifndef VMODECFG_H
#define VMODECFG_H

#define VMODECFG_BYTES 17

/* Static, and not reported when an engine leaves one of them unused. */
#if defined(__GNUC__)
#define VMODECFG_FUNCTION static __attribute__((unused))
#else
#define VMODECFG_FUNCTION static
#endif

/* Results of ReadVmodeCfg. */
#define VMODECFG_OK 0
#define VMODECFG_SHORT 1    /* fewer than 17 bytes: a damaged file */
#define VMODECFG_LONG 2     /* more than 17 bytes: not a VMODE.CFG */
#define VMODECFG_EMULATED 3 /* byte 16 neither 0 nor 1 */
#define VMODECFG_RANGE                                  \
  4 /* a field MODESETU.COM never writes: a mode number \
       outside 0..1024, a width or height outside       \
       1..65535, bits per pixel not 8, 15, 16, 24, 32 */

typedef struct VmodeCfg {
  long modeNumber; /* long: at least 32 bits in C89 */
  long width;
  long height;
  long bitsPerPixel;
  int emulated; /* 0 or 1 */
} VmodeCfg;

/* The signed 32-bit little-endian integer at p. */
VMODECFG_FUNCTION long VmodeCfgInt32(const unsigned char *p) {
  unsigned long u =
      (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) | ((unsigned long)p[3] << 24);
  u &= 0xFFFFFFFFUL;
  if (u & 0x80000000UL) return -(long)(0xFFFFFFFFUL - u) - 1;
  return (long)u;
}

/* Fills *out from the `count` bytes read from VMODE.CFG and returns
 * VMODECFG_OK; on any other result *out is left as it was. */
VMODECFG_FUNCTION int ReadVmodeCfg(const unsigned char *bytes, unsigned long count, VmodeCfg *out) {
  long mode, width, height, bits;
  if (count < VMODECFG_BYTES) return VMODECFG_SHORT;
  if (count > VMODECFG_BYTES) return VMODECFG_LONG;
  if (bytes[16] > 1) return VMODECFG_EMULATED;
  mode = VmodeCfgInt32(bytes);
  width = VmodeCfgInt32(bytes + 4);
  height = VmodeCfgInt32(bytes + 8);
  bits = VmodeCfgInt32(bytes + 12);
  if (mode < 0 || mode > 1024 || width < 1 || width > 65535L || height < 1 || height > 65535L ||
      (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32))
    return VMODECFG_RANGE;
  out->modeNumber = mode;
  out->width = width;
  out->height = height;
  out->bitsPerPixel = bits;
  out->emulated = bytes[16];
  return VMODECFG_OK;
}

/* A line for the user about a result. */
VMODECFG_FUNCTION const char *VmodeCfgProblem(int result) {
  switch (result) {
    case VMODECFG_OK: return "VMODE.CFG read";
    case VMODECFG_SHORT: return "VMODE.CFG is shorter than 17 bytes: run MODESETU.COM again";
    case VMODECFG_LONG: return "VMODE.CFG is longer than 17 bytes: not a file MODESETU.COM wrote";
    case VMODECFG_EMULATED: return "VMODE.CFG has a bad emulated byte: not a file MODESETU.COM wrote";
    case VMODECFG_RANGE: return "VMODE.CFG names no mode MODESETU.COM can save: run MODESETU.COM again";
    default: return "VMODE.CFG: unknown result";
  }
}

#endif
