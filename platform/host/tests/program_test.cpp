// Program runs: how they end, the key script, frames shown, and Reset.
#include "machine_test.h"

using ProgramTest = MachineTest;

TEST_F(ProgramTest, HowARunEnds) {
  struct Case {
    const char* what;
    void (*entry)();
    int exitCode;
    uint16_t runError;
    bool returned;
  };
  const Case cases[] = {
      {"returns", [] {}, 0, 0, true},
      {"exit code", [] { ExitProgram(7); }, 7, 0, false},
      {"run-time error", [] { RunError(100); }, 100, 100, false},
      {"fault", [] { KeyRead(); }, -1, 0, false},
  };
  for (const Case& c : cases) {
    host::Reset();
    const host::RunResult r = host::RunProgram(c.entry);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.runError, c.runError) << c.what;
    EXPECT_EQ(r.returned, c.returned) << c.what;
    EXPECT_EQ(r.fault.empty(), c.exitCode >= 0) << c.what;
  }
  EXPECT_THROW(ExitProgram(1), host::ProgramExit);  // outside a run: the test sees it
}

TEST_F(ProgramTest, KeysArriveAsDosDeliversThem) {
  host::QueueKeys(host::kKeyDown + "M" + host::kKeyEnter);
  std::vector<uint8_t> got;
  while (KeyWaiting()) got.push_back(KeyRead());
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 0x50, 'M', 13}));
  EXPECT_EQ(host::KeysRead(), 4u);
}

TEST_F(ProgramTest, AnExhaustedScriptEndsTheRun) {
  host::QueueKeys("x");
  const host::RunResult polling = host::RunProgram([] {
    KeyRead();
    while (!KeyWaiting()) {
    }
  });
  EXPECT_EQ(polling.exitCode, -1);
  EXPECT_NE(polling.fault.find("key script exhausted"), std::string::npos) << polling.fault;
  // A menu-like loop that waits a retrace per poll gives up after the
  // simulated patience, not after 100,000 frames.
  host::SetKeyPatience(100'000, 1'000'000'000);
  const host::RunResult waiting = host::RunProgram([] {
    do WaitForRetrace();
    while (!KeyWaiting());
  });
  EXPECT_NE(waiting.fault.find("key script exhausted"), std::string::npos);
  EXPECT_GE(waiting.retracesSeen, 70u);  // one simulated second of frames
  EXPECT_LE(waiting.retracesSeen, 72u);
}

// Redirected standard input: after KeyboardStart its end reads as Esc, for
// good; without it, the end of the script is the end of the run.
TEST_F(ProgramTest, TheEndOfRedirectedInputIsEsc) {
  host::SetInputRedirected(true);
  host::QueueKeys("a");
  const host::RunResult r = host::RunProgram([] {
    KeyboardStart();
    for (uint8_t expected : {static_cast<uint8_t>('a'), kKeyEsc, kKeyEsc}) {
      if (!KeyWaiting() || KeyRead() != expected) ExitProgram(1);
    }
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.fault, "");
  host::QueueKeys("a");
  const host::RunResult without = host::RunProgram([] {
    while (KeyRead() != kKeyEsc) {
    }
  });
  EXPECT_NE(without.fault.find("key script exhausted"), std::string::npos) << without.fault;
}

// DOS's break checking (on from Reset, as on FreeDOS): a waiting Ctrl-C
// or the Ctrl-Break flag ends a program at its next DOS call, with "^C" on
// the console; after KeyboardStart the keys are keys, and once the program
// has ended DOS checks again, the break keys left over taken.
TEST_F(ProgramTest, BreakKeysEndAProgramUnlessItStartedTheKeyboard) {
  struct Case {
    const char* what;
    bool ctrlBreak;  // else Ctrl-C
    bool started;
  };
  for (const Case c :
       {Case{"Ctrl-C", false, false}, Case{"Ctrl-Break", true, false}, Case{"Ctrl-C after KeyboardStart", false, true},
        Case{"Ctrl-Break after KeyboardStart", true, true}}) {
    host::Reset();
    if (c.ctrlBreak)
      host::QueueCtrlBreakAfterFrames(0);
    else
      host::QueueKeys("\x03");
    host::QueueKeys("z");
    const host::RunResult r = host::RunProgram(c.started ? [] {
      KeyboardStart();
      HeapFree(HeapAlloc(16), 16);
      while (KeyRead() != 'z') {
      }
    } : [] { HeapFree(HeapAlloc(16), 16); });
    EXPECT_EQ(r.endedByBreak, !c.started) << c.what;
    EXPECT_EQ(r.exitCode, 0) << c.what;
    EXPECT_EQ(host::TranscriptText(), c.started ? "" : "^C\n") << c.what;
    EXPECT_TRUE(host::BreakChecking()) << c.what;
    EXPECT_FALSE(host::CtrlBreakFlag()) << c.what;
  }
  // The flag set and break checking off, without KeyboardStart: every
  // console read gets Ctrl-C, and the keys stay (FreeDOS).
  host::Reset();
  host::SetBreakChecking(false);
  host::QueueCtrlBreakAfterFrames(0);
  host::QueueKeys("z");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(KeyRead(), 0x03);
  EXPECT_EQ(KeyRead(), 0x03);
  EXPECT_EQ(host::KeysLeft(), 1u);
}

TEST_F(ProgramTest, KeysHeldBackForFrames) {
  host::QueueKeysAfterFrames(3, "a");
  int frames = 0;
  while (!KeyWaiting()) {
    WaitForRetrace();
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(KeyRead(), 'a');
  // A read waits for a held key: the clock moves on to it.
  host::QueueKeysAfterFrames(10, "b");
  const uint64_t before = host::FramesElapsed();
  EXPECT_EQ(KeyRead(), 'b');
  EXPECT_EQ(host::FramesElapsed(), before + 10);
}

TEST_F(ProgramTest, CopiesToVgaMemoryAreFramesWithThePalette) {
  std::vector<std::pair<uint8_t, host::Rgb>> frames;  // pixel 0 and its colour
  host::SetFrameHook([&frames](const uint8_t* pixels, const uint8_t* dac) {
    frames.push_back({pixels[0], {dac[3 * pixels[0]], dac[3 * pixels[0] + 1], dac[3 * pixels[0] + 2]}});
  });
  const Segment work = 0x2000;
  FarFill32(work, 0x05050505, 16000);
  FarCopy32(work, 0x3000, 16000);  // not the screen
  EXPECT_TRUE(frames.empty());
  host::PokeDacEntry(5, {1, 2, 3});
  FarCopy32(work, 0xA000, 16000);
  FarFill32(work, 0x06060606, 16000);
  FarCopy32(work, 0xA000, 16000);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].first, 5);
  EXPECT_EQ(frames[0].second, (host::Rgb{1, 2, 3}));
  EXPECT_EQ(frames[1].first, 6);
  EXPECT_EQ(host::FramesShown(), 2u);
  EXPECT_EQ(FarPeek8(0xA000, 63999), 6);
  EXPECT_EQ(FarPeek8(0xA000, 64000), host::PowerOnByte(0xA0000 + 64000));
}

TEST_F(ProgramTest, ResetReturnsToPowerOn) {
  const std::vector<uint8_t> memory(host::g_memory, host::g_memory + host::kMemoryBytes);
  const std::vector<uint8_t> dac(host::Dac(), host::Dac() + 768);
  host::SetAdapter(host::NoVbeProfile());
  host::SetHeapParagraphs(100);
  host::QueueKeys("zzz");
  host::SetOutputRedirected(true);
  host::WriteHostFile("left.txt", "x");
  host::FailNth(host::FileOp::Open, 1, 5);
  host::StartInsideRetrace();
  host::RunProgram([] {
    Int10(0x0013);
    Out8(0x3C8, 0);
    Out8(0x3C9, 9);
    HeapAlloc(16);
    ConWrite("hello", 5);
    FileOpenRead("left.txt");
    FarPoke8(0x1234, 0, 0);
  });
  host::Reset();
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), host::g_memory));
  EXPECT_TRUE(std::equal(dac.begin(), dac.end(), host::Dac()));
  EXPECT_EQ(host::VideoMode(), 0x03);
  EXPECT_TRUE(host::Adapter().hasControllerBlock);
  EXPECT_EQ(host::HeapLargestFree(), host::kDefaultHeapParagraphs - 1);
  EXPECT_EQ(host::KeysLeft(), 0u);
  EXPECT_EQ(host::ClockNs(), 0u);
  EXPECT_EQ(host::RetracesSeen(), 0u);
  EXPECT_TRUE(host::IntLog().empty());
  EXPECT_TRUE(host::PortLog().empty());
  EXPECT_TRUE(host::FileLog().empty());
  EXPECT_TRUE(host::ConsoleHistory().empty());
  EXPECT_TRUE(host::RedirectedOutput().empty());
  EXPECT_FALSE(host::HostFileExists("left.txt"));
  host::WriteHostFile("left.txt", "x");
  FileClose(FileOpenRead("left.txt"));
  EXPECT_EQ(IoResult(), 0);  // the injected fault is gone
}

// The held segments behave as FS and GS do on DOS: a far access selects its
// own segment as the source (a module that reads on after one reads that
// segment here too), while BIOS calls and the services keep both.
TEST_F(ProgramTest, FarAccessesEndASourceSelectionAndServicesKeepIt) {
  FarPoke8(0x2000, 7, 0x21);
  FarPoke8(0x3000, 7, 0x31);
  SelectSource(0x2000);
  EXPECT_EQ(Source8(7), 0x21);
  EXPECT_EQ(FarPeek8(0x3000, 0), host::PowerOnByte(0x30000));
  EXPECT_EQ(Source8(7), 0x31);
  FarPoke16(0x2000, 0, 0);
  EXPECT_EQ(Source8(7), 0x21);

  SelectSource(0x3000);
  SelectTarget(0x4000);
  Int10(0x0013);
  ConWrite("x", 1);
  HeapFree(HeapAlloc(16), 16);
  SetTarget8(3, Source8(7));
  EXPECT_EQ(host::PeekBytes(0x4000, 3, 1)[0], 0x31);
}
