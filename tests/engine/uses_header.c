/* The engines' reader as an engine uses it: compiled as C89 and as C++,
 * on the host and with g++ -m16 (tests/engine/CMakeLists.txt). */
#include "engine/vmodecfg.h"

int ChosenWidth(const unsigned char *bytes, unsigned long count) {
  VmodeCfg cfg;
  if (ReadVmodeCfg(bytes, count, &cfg) != VMODECFG_OK) return 320;
  return (int)(cfg.emulated ? cfg.width / 2 : cfg.width);
}

const char *Problem(const unsigned char *bytes, unsigned long count) {
  VmodeCfg cfg;
  return VmodeCfgProblem(ReadVmodeCfg(bytes, count, &cfg));
}
