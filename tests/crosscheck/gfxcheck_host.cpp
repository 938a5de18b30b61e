// gfxcheck_host DIR [CAPTURE]: GFXCHECK on the simulated PC, with the card of
// CAPTURE (by default DOSBox's svga_s3), and with DIR as the current
// directory (VCFG.DAT, and BROKEN.DAT if wanted, go there; GFXCHECK.OUT is
// left there).  Prints the exit code, then the console's transcript, the
// run-time error report included, one line each:
//
//     exit code 100
//     Runtime error 100 at 0000:0000.
//
// The host half of the DOS-versus-host comparison in
// tests/dosbox/test_crosscheck.py.  Exit status 0 when the program ran to
// its end (whatever its exit code), 1 when the simulator faulted, 2 on bad
// arguments.
#include <stdio.h>

#include <string>

#include "hostpc.h"
#include "tests/crosscheck/gfxcheck.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s DIR [CAPTURE]\n", argv[0]);
    return 2;
  }
  host::Reset();
  const std::string capture =
      argc == 3 ? argv[2] : std::string(VMODE_SOURCE_DIR) + "/tests/fixtures/captures/svga_s3.vbecap";
  host::AdapterProfile card;
  std::string error;
  if (!host::LoadCaptureFile(capture, card, error)) {
    fprintf(stderr, "gfxcheck_host: %s\n", error.c_str());
    return 2;
  }
  host::SetAdapter(card);
  host::SetFileDirectory(argv[1]);
  const host::RunResult r = host::RunProgram(GfxCheckMain);
  printf("exit code %d\n", r.exitCode);
  for (const std::string& line : r.transcript) printf("%s\n", line.c_str());
  if (!r.fault.empty()) {
    fprintf(stderr, "gfxcheck_host: the simulator faulted: %s\n", r.fault.c_str());
    return 1;
  }
  if (r.returned) fprintf(stderr, "gfxcheck_host: GfxCheckMain returned instead of ending the program\n");
  return 0;
}
