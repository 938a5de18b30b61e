// Program start and end on the simulated PC: Reset to power-on, RunProgram
// as DOS starts a .COM, ExitProgram and the run-time error report as an
// exception that ends the run where the test can catch it.
#include <fenv.h>
#include <setjmp.h>
#include <signal.h>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

uint16_t runError;  // the code of the report RunError made in this run
std::string commandTail;

uint16_t fpuControlWord;         // handed to the next program; the last one's when it has ended
sigjmp_buf trapJump;             // where an exception trap (SIGFPE) ends the program
volatile sig_atomic_t trapCode;  // its si_code

// The coprocessor as the machine hands it over: nothing pending, `cw`'s
// masks and rounding in both of the host's units, its precision in the x87.
void HandOverCoprocessor(uint16_t cw) {
  feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t x87 = cw;
  _FPU_SETCW(x87);
  _mm_setcsr(static_cast<unsigned>(cw & 0x3F) << 7 | static_cast<unsigned>((cw >> 10) & 3) << 13);
#endif
}

uint16_t ProgramControlWord() {
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t x87;
  _FPU_GETCW(x87);
  return static_cast<uint16_t>(x87);
#else
  return fpuControlWord;
#endif
}

// The start-up's coprocessor set-up, crt0.S's FNINIT: control word 037Fh in
// the x87, and the SSE unit's own default (every exception masked, round to
// nearest).
void StartCoprocessor() { fesetenv(FE_DFL_ENV); }

void OnTrap(int, siginfo_t* info, void*) {
  trapCode = info->si_code;
  siglongjmp(trapJump, 1);
}

// Runs the entry; a trap on the way ends it with a fault.
void RunEntry(const std::function<void()>& entry) {
  if (sigsetjmp(trapJump, 1) != 0) {
    fesetenv(FE_DFL_ENV);  // masked again, before anything else computes
    throw HostFault(trapCode == FPE_INTDIV || trapCode == FPE_INTOVF
                        ? "division overflow (on DOS: \"Divide overflow\" and the program's end)"
                        : "a floating-point exception the program left unmasked (on a PC the coprocessor "
                          "error comes back without end)");
  }
  entry();
}

// A host program that never calls Reset still starts on a powered-on machine
// (memory pattern, heap chain, a scratch working directory).
struct PowerOn {
  PowerOn() { Reset(); }
} powerOn;

}  // namespace

void SetCommandTail(const std::string& tail) { commandTail = tail.substr(0, 126); }

void Reset() {
  runError = 0;
  fpuControlWord = kFpuInitControlWord;
  commandTail.clear();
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
  fenv_t harness;
  fegetenv(&harness);
  struct sigaction trap = {}, before;
  trap.sa_sigaction = OnTrap;
  trap.sa_flags = SA_SIGINFO;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGFPE, &trap, &before);
  // An exception trap ends the run (RunEntry) rather than the host process.
  HandOverCoprocessor(fpuControlWord);
  StartCoprocessor();  // the program's start-up, as on DOS
  try {
    RunEntry(entry);
    result.returned = true;
    result.exitCode = 0;
  } catch (const ProgramExit& e) {
    result.exitCode = e.code;
    result.endedByBreak = e.byBreak;
  } catch (const HostFault& e) {
    result.exitCode = -1;
    result.fault = e.what();
  }
  fpuControlWord = ProgramControlWord();
  fesetenv(&harness);
  sigaction(SIGFPE, &before, nullptr);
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

void SetFpuControlWord(uint16_t controlWord) { fpuControlWord = controlWord; }
uint16_t FpuControlWord() { return fpuControlWord; }

}  // namespace host

void InitRegs(BiosRegs& regs) {
  regs = BiosRegs{};
  regs.ds = regs.es = host::kProgramSegment;
}

void ExitProgram(uint8_t code) { throw host::ProgramExit(code); }

uint8_t CommandTail(const char*& chars) {
  chars = host::commandTail.data();
  return static_cast<uint8_t>(host::commandTail.size());
}

uint32_t TimerTicks() { return static_cast<uint32_t>(host::ClockNs() / host::kTickNs); }

// The place of the report is 0000:0000: the host has no real-mode return address.
void RunError(uint16_t code) {
  host::runError = code;
  const std::string line = "Runtime error " + std::to_string(code) + " at 0000:0000.";
  ConWrite(line.data(), static_cast<uint8_t>(line.size()));
  ConLine();
  ExitProgram(static_cast<uint8_t>(code));
}
