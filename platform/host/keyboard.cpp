// The keyboard: a script of key bytes as DOS hands them over (an extended
// key as 0 and its scan code), some of them held back until a number of
// frames has passed.  A program that waits for keys the script no longer has
// is stopped with a fault instead of polling for ever.
#include <deque>

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

struct Key {
  uint8_t byte;
  uint64_t frame;  // available once FramesElapsed() reaches it
};

struct Keyboard {
  std::deque<Key> script;
  uint64_t keysRead = 0;
  uint64_t emptyPolls = 0;  // KeyWaiting calls in a row with the script empty
  uint64_t emptySince = 0;  // clock at the first of them
  uint64_t patiencePolls = 100'000;
  uint64_t patienceNs = 10'000'000'000;  // 10 s
};

Keyboard& K() {
  static Keyboard k;
  return k;
}

void Queue(uint64_t frame, std::string_view bytes) {
  for (char c : bytes) K().script.push_back({static_cast<uint8_t>(c), frame});
}

}  // namespace

void QueueKeys(std::string_view bytes) { Queue(0, bytes); }
void QueueKeysAfterFrames(uint64_t frames, std::string_view bytes) { Queue(FramesElapsed() + frames, bytes); }
size_t KeysLeft() { return K().script.size(); }
uint64_t KeysRead() { return K().keysRead; }

void SetKeyPatience(uint64_t polls, uint64_t ns) {
  K().patiencePolls = polls;
  K().patienceNs = ns;
}

void internal::KeyboardProgramStart() { K().emptyPolls = 0; }
void internal::ResetKeyboard() { K() = Keyboard{}; }

}  // namespace host

bool KeyWaiting() {
  host::Keyboard& k = host::K();
  host::AdvanceClockNs(host::kKeyPollNs);
  if (!k.script.empty()) {
    k.emptyPolls = 0;
    return k.script.front().frame <= host::FramesElapsed();
  }
  if (k.emptyPolls++ == 0) k.emptySince = host::ClockNs();
  if (k.emptyPolls >= k.patiencePolls || host::ClockNs() - k.emptySince >= k.patienceNs)
    throw host::HostFault("key script exhausted: the program kept waiting for a key after all " +
                          std::to_string(k.keysRead) + " scripted key bytes were read");
  return false;
}

uint8_t KeyRead() {
  host::Keyboard& k = host::K();
  if (k.script.empty())
    throw host::HostFault("key script exhausted: KeyRead with nothing left after all " +
                          std::to_string(k.keysRead) + " scripted key bytes were read");
  const host::Key key = k.script.front();
  // A key still held back: the read waits for it, as a DOS read does.
  if (key.frame > host::FramesElapsed()) host::SetClockNs(key.frame * host::kFrameNs - host::kRetraceNs);
  k.script.pop_front();
  k.emptyPolls = 0;
  ++k.keysRead;
  return key.byte;
}
