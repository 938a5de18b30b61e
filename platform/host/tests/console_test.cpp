// The console: wrapping, scrolling, colours, the transcript, and standard
// output redirected to a file.
#include "machine_test.h"

using ConsoleTest = MachineTest;

namespace {

// The length goes out as one byte, so s may hold at most 255 characters; zero bytes inside it are
// passed on.
void Write(std::string_view s) { ConWrite(s.data(), static_cast<uint8_t>(s.size())); }

}  // namespace

TEST_F(ConsoleTest, AFullLineWrapsSoTheLineEndLeavesAnEmptyLine) {
  ConClear();
  // The 80th character moves the cursor on at once, so the ConLine below ends row 1, not row 0.
  // The history records only the ConLine, hence one newline there against an empty line in the
  // transcript.
  Write(std::string(80, '='));
  EXPECT_EQ(host::CursorRow(), 1);
  EXPECT_EQ(host::CursorColumn(), 0);
  ConLine();
  Write("next");
  ConLine();
  EXPECT_EQ(host::Transcript(), (std::vector<std::string>{std::string(80, '='), "", "next"}));
  EXPECT_EQ(host::ConsoleHistory(), std::string(80, '=') + "\nnext\n");
  // The backspace lets C replace B, the return lets Z replace A, and the bell leaves no character.
  Write("AB\bC\rZ\a");  // teletype control characters
  EXPECT_EQ(host::Transcript().back(), "ZC");
}

TEST_F(ConsoleTest, ScrollingKeepsTheLinesThatLeaveTheScreen) {
  ConClear();
  for (int i = 1; i <= 30; ++i) {
    Write("line " + std::to_string(i) + "   ");
    ConLine();
  }
  const std::vector<std::string> t = host::Transcript();
  ASSERT_EQ(t.size(), 30u);
  EXPECT_EQ(t.front(), "line 1");
  EXPECT_EQ(t.back(), "line 30");
  // The first 24 line ends bring the cursor to the bottom row; the other six each scroll one line
  // away.
  EXPECT_EQ(host::ScreenCell(0, 5).ch, '7');  // line 7 is now the top row
  EXPECT_EQ(host::CursorRow(), 24);
  EXPECT_EQ(host::TranscriptText().substr(0, 14), "line 1\nline 2\n");
  ConClear();
  EXPECT_TRUE(host::Transcript().empty());
}

TEST_F(ConsoleTest, ColoursComeFromTheCursorCellAndTheBackgroundKeepsTheRest) {
  host::SetScreenAttribute(0x9E);  // blinking yellow on blue
  const host::RunResult r = host::RunProgram([] {
    Write("a");
    ConSetBackground(3);
    Write("b");
    ConSetBackground(0x0C);  // only the low three bits count
    Write("c");
    ConClear();  // in the current colours
  });
  EXPECT_EQ(r.exitCode, 0);
  // 9Eh with background 3 is BEh; then 0Ch & 7 = 4 makes it CEh, with the blink bit and the yellow
  // kept.
  EXPECT_EQ(host::ScreenCell(24, 79), (host::Cell{' ', 0xCE}));
  host::SetScreenAttribute(0x1F);
  host::RunProgram([] {
    Write("a");
    ConSetBackground(3);
    Write("b");
  });
  EXPECT_EQ(host::ScreenCell(0, 0), (host::Cell{'a', 0x1F}));
  EXPECT_EQ(host::ScreenCell(0, 1), (host::Cell{'b', 0x3F}));
  EXPECT_EQ(host::ScreenCell(0, 2), (host::Cell{' ', 0x1F}));
}

TEST_F(ConsoleTest, RedirectedOutputIsBytesWithCrLf) {
  host::SetOutputRedirected(true);
  const host::RunResult r = host::RunProgram([] {
    ConClear();
    Write("VESA STRING    : ");
    // The explicit length carries the zero byte through; a view made from the bare literal would
    // end before it.
    Write(std::string_view("VE\0A", 4));
    ConLine();
    RunError(100);
  });
  EXPECT_EQ(r.output, "VESA STRING    : " + std::string("VE\0A", 4) + "\r\nRuntime error 100 at 0000:0000.\r\n");
  EXPECT_TRUE(r.transcript.empty());
  EXPECT_EQ(r.exitCode, 100);
}
