// PORTOUT PORT VALUE: writes the byte VALUE (decimal) to the I/O port PORT
// (hexadecimal).  The QEMU test runner uses it twice: a byte to the debug
// console port E9h marks that the program under test is about to start, and
// a byte N to F4h, QEMU's isa-debug-exit device, ends the emulator with exit
// status 2N+1.  Exit code 0 when written (and the emulator went on), 2 on a
// bad command line.
#include "tools/dos/tool.h"

extern "C" void PortOutMain() {
  const char* words[kMaxWords];
  uint16_t port, value;
  if (CommandWords(words) != 2 || !ParseHex(words[0], port) || !ParseDecimal(words[1], value) || value > 255)
    ExitProgram(2);
  Out8(port, static_cast<uint8_t>(value));
  ExitProgram(0);
}
