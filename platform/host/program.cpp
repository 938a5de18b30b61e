// Program start and end on the simulated PC: Reset to power-on, RunProgram
// as DOS starts a .COM, ExitProgram and the run-time error report as an
// exception that ends the run where the test can catch it.
#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

uint16_t runError;  // the code of the report RunError made in this run

// A host program that never calls Reset still starts on a powered-on machine
// (memory pattern, heap chain, a scratch working directory).
struct PowerOn {
  PowerOn() { Reset(); }
} powerOn;

}  // namespace

void Reset() {
  runError = 0;
  internal::ResetMemory();
  internal::ResetVideo();
  internal::ResetConsole();
  internal::ResetKeyboard();
  internal::ResetHeap();
  internal::ResetFiles();
}

RunResult RunProgram(const std::function<void()>& entry) {
  internal::HeapProgramStart();
  internal::FilesProgramStart();
  internal::ConsoleProgramStart();
  internal::KeyboardProgramStart();
  const uint32_t frames = FramesShown(), retraces = RetracesSeen();
  runError = 0;
  RunResult result;
  try {
    entry();
    result.returned = true;
    result.exitCode = 0;
  } catch (const ProgramExit& e) {
    result.exitCode = e.code;
    result.endedByBreak = e.byBreak;
  } catch (const HostFault& e) {
    result.exitCode = -1;
    result.fault = e.what();
  }
  internal::KeyboardProgramEnd();
  if (result.fault.empty()) {
    result.fault = internal::HeapChainProblem();
    if (!result.fault.empty()) result.exitCode = -1;
  }
  if (result.exitCode >= 0) result.runError = runError;
  result.transcript = Transcript();
  result.output = RedirectedOutput();
  result.framesShown = FramesShown() - frames;
  result.retracesSeen = RetracesSeen() - retraces;
  if (result.fault.empty()) result.heapBlocksLeft = HeapBlocks().size();
  result.filesLeftOpen = internal::FilesProgramEnd();
  return result;
}

}  // namespace host

void InitRegs(BiosRegs& regs) {
  regs = BiosRegs{};
  regs.ds = regs.es = host::kProgramSegment;
}

void ExitProgram(uint8_t code) { throw host::ProgramExit(code); }

// The place of the report is 0000:0000: the host has no real-mode return address.
void RunError(uint16_t code) {
  host::runError = code;
  const std::string line = "Runtime error " + std::to_string(code) + " at 0000:0000.";
  ConWrite(line.data(), static_cast<uint8_t>(line.size()));
  ConLine();
  ExitProgram(static_cast<uint8_t>(code));
}
