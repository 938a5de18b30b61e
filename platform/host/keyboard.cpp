// The keyboard: a script of key bytes as DOS hands them over (an extended
// key as 0 and its scan code), some of them held back until a number of
// frames has passed.  A program that waits for keys the script no longer has
// is stopped with a fault instead of polling for ever, unless the script is
// redirected standard input, whose end the program can see.
//
// Also DOS's break checking, as FreeDOS does it with BREAK ON: every DOS
// service call first looks for a break, a Ctrl-C at the head of the typed
// keys or the BIOS's Ctrl-Break flag, and ends the program for it; and while
// the flag is set, a console read gets Ctrl-C and leaves the keys alone.
#include <deque>

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

constexpr uint8_t kCtrlC = 0x03;

struct Key {
  uint8_t byte;
  uint64_t frame;          // available once FramesElapsed() reaches it
  bool ctrlBreak = false;  // Ctrl-Break: sets the BIOS's flag, and the console driver drops its word
};

struct Keyboard {
  std::deque<Key> script;
  uint64_t keysRead = 0;
  uint64_t emptyPolls = 0;  // KeyWaiting calls in a row with the script empty
  uint64_t emptySince = 0;  // clock at the first of them
  uint64_t patiencePolls = 100'000;
  uint64_t patienceNs = 10'000'000'000;  // 10 s
  bool redirected = false;               // the script is standard input from a file
  bool breakChecking = true;             // DOS's BREAK setting
  bool ctrlBreakFlag = false;
  uint64_t flagReads = 0;  // reads answered with Ctrl-C for the flag
  // KeyboardStart in this run, and what it found.
  bool started = false;
  bool fromFile = false;
  bool breakBefore = true;
};

Keyboard& K() {
  static Keyboard k;
  return k;
}

void Queue(uint64_t frame, std::string_view bytes) {
  for (char c : bytes) K().script.push_back({static_cast<uint8_t>(c), frame});
}

bool HeadAvailable() { return !K().script.empty() && K().script.front().frame <= FramesElapsed(); }

// A Ctrl-Break that has been typed by now sets the BIOS's flag.
void Pressed() {
  Keyboard& k = K();
  while (HeadAvailable() && k.script.front().ctrlBreak) {
    k.script.pop_front();
    k.ctrlBreakFlag = true;
  }
}

// What the DOS target does before each console read after KeyboardStart:
// the Ctrl-Break flag cleared.
void ConsoleReadStarts() {
  if (K().started) K().ctrlBreakFlag = false;
}

}  // namespace

void QueueKeys(std::string_view bytes) { Queue(0, bytes); }
void QueueKeysAfterFrames(uint64_t frames, std::string_view bytes) { Queue(FramesElapsed() + frames, bytes); }
void QueueCtrlBreakAfterFrames(uint64_t frames) { K().script.push_back({0, FramesElapsed() + frames, true}); }
size_t KeysLeft() { return K().script.size(); }
uint64_t KeysRead() { return K().keysRead; }

void SetKeyPatience(uint64_t polls, uint64_t ns) {
  K().patiencePolls = polls;
  K().patienceNs = ns;
}

void SetInputRedirected(bool on) { K().redirected = on; }
void SetBreakChecking(bool on) { K().breakChecking = on; }
bool BreakChecking() { return K().breakChecking; }
bool CtrlBreakFlag() { return K().ctrlBreakFlag; }

void internal::DosBreakCheck() {
  StatusPollInterrupted();
  Keyboard& k = K();
  if (k.redirected) return;  // the keys come from a file, not the console
  Pressed();
  if (!k.breakChecking) return;
  const bool ctrlC = HeadAvailable() && k.script.front().byte == kCtrlC;
  if (!ctrlC && !k.ctrlBreakFlag) return;
  if (ctrlC) k.script.pop_front();
  k.ctrlBreakFlag = false;
  ConWrite("^C", 2);
  ConLine();
  throw ProgramExit(0, true);
}

void internal::KeyboardProgramStart() {
  K().emptyPolls = 0;
  K().started = false;
  K().fromFile = false;
}

// What the DOS target's terminate routine does once a program that called
// KeyboardStart has ended: the break keys typed and not read taken, the
// Ctrl-Break flag cleared, DOS's break checking as it was.
void internal::KeyboardProgramEnd() {
  Keyboard& k = K();
  if (!k.started) return;
  if (!k.redirected)
    while (HeadAvailable() && (k.script.front().ctrlBreak || k.script.front().byte == kCtrlC)) k.script.pop_front();
  k.ctrlBreakFlag = false;
  k.breakChecking = k.breakBefore;
  k.started = false;
}

void internal::ResetKeyboard() { K() = Keyboard{}; }

}  // namespace host

void KeyboardStart() {
  host::Keyboard& k = host::K();
  k.started = true;
  k.fromFile = k.redirected;
  k.breakBefore = k.breakChecking;
  k.breakChecking = false;
}

bool KeyWaiting() {
  host::Keyboard& k = host::K();
  host::internal::DosBreakCheck();
  host::AdvanceClockNs(host::kKeyPollNs);
  host::ConsoleReadStarts();
  if (k.ctrlBreakFlag) return true;  // the read gets Ctrl-C
  if (!k.script.empty()) {
    k.emptyPolls = 0;
    return k.script.front().frame <= host::FramesElapsed();
  }
  if (k.fromFile) return true;  // the end of the file: Esc
  if (k.emptyPolls++ == 0) k.emptySince = host::ClockNs();
  if (k.emptyPolls >= k.patiencePolls || host::ClockNs() - k.emptySince >= k.patienceNs)
    throw host::HostFault("key script exhausted: the program kept waiting for a key after all " +
                          std::to_string(k.keysRead) + " scripted key bytes were read");
  return false;
}

uint8_t KeyRead() {
  host::Keyboard& k = host::K();
  host::ConsoleReadStarts();
  if (k.ctrlBreakFlag) {
    // FreeDOS: the flag stays, and so does every typed key.
    if (++k.flagReads >= 1000)
      throw host::HostFault("the Ctrl-Break flag stays set: every console read gets Ctrl-C, the keys stay unread");
    return host::kCtrlC;
  }
  if (k.script.empty()) {
    if (k.fromFile) return kKeyEsc;
    throw host::HostFault("key script exhausted: KeyRead with nothing left after all " + std::to_string(k.keysRead) +
                          " scripted key bytes were read");
  }
  const host::Key key = k.script.front();
  // A key still held back: the read waits for it, as a DOS read does.
  if (key.frame > host::FramesElapsed()) host::SetClockNs(key.frame * host::kFrameNs - host::kRetraceNs);
  k.script.pop_front();
  k.emptyPolls = 0;
  ++k.keysRead;
  if (key.ctrlBreak) {
    k.ctrlBreakFlag = true;
    return KeyRead();
  }
  return key.byte;
}
