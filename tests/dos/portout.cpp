// PORTOUT PORT VALUE [VALUE ...]: writes the bytes VALUE (decimal), in turn,
// to the I/O port PORT (hexadecimal).  The emulator test runners use it to
// reach their emulator from DOS: a byte to the debug console port E9h marks
// that the program under test is about to start; a byte N to F4h, QEMU's
// isa-debug-exit device, ends QEMU with exit status 2N+1; the eight bytes of
// "Shutdown" to 8900h end Bochs.  Exit code 0 when written (and the
// emulator went on), 2 on a bad command line (nothing written then).
#include "tools/dos/tool.h"

extern "C" void PortOutMain() {
  const char* words[kMaxWords];
  uint8_t values[kMaxWords];
  uint16_t port, value;
  const uint8_t count = CommandWords(words);
  if (count < 2 || !ParseHex(words[0], port)) ExitProgram(2);
  for (uint8_t i = 1; i < count; ++i) {
    if (!ParseDecimal(words[i], value) || value > 255) ExitProgram(2);
    values[i] = static_cast<uint8_t>(value);
  }
  for (uint8_t i = 1; i < count; ++i) Out8(port, values[i]);
  ExitProgram(0);
}
