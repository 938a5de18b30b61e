// INT 10h: the mode set and the VBE answers taken from the adapter profile.
#include "machine_test.h"

using VideoBiosTest = MachineTest;

TEST_F(VideoBiosTest, Mode13hClearsTheImageAndLoadsTheDefaultPalette) {
  // The pattern covers the whole segment, so that the 64000 bytes of the image, which must change,
  // can be told from the 1536 behind them, which must not.
  host::FillMemory(0xA000, 0, 65536, 0xAA);
  // Spoils an entry above the first 32, so that the check of entry 32 below proves the mode set
  // reloaded it.
  host::PokeDacEntry(32, {1, 1, 1});
  Int10(0x0013);
  EXPECT_EQ(host::VideoMode(), 0x13);
  const uint8_t* screen = host::Screen();
  EXPECT_EQ(std::count(screen, screen + 64000, 0), 64000);
  EXPECT_EQ(FarPeek8(0xA000, 64000), 0xAA);  // past the image: left alone
  EXPECT_EQ(host::DacEntry(1), (host::Rgb{0, 0, 42}));
  // Colour 6 is brown and not dark yellow: the palette takes EGA colour 20 for it, whose bits 2
  // and 4 give red 42 and green 21.
  EXPECT_EQ(host::DacEntry(6), (host::Rgb{42, 21, 0}));
  EXPECT_EQ(host::DacEntry(31), (host::Rgb{63, 63, 63}));
  EXPECT_EQ(host::DacEntry(32), (host::Rgb{0, 0, 63}));
  EXPECT_EQ(host::DacEntry(40), (host::Rgb{63, 0, 0}));
  // 16 colours, 16 greys and 9 times 24 hues fill entries 0 to 247; the last 8 are black.
  EXPECT_EQ(host::DacEntry(255), (host::Rgb{0, 0, 0}));
}

TEST_F(VideoBiosTest, Mode03hBlanksTheTextScreen) {
  host::PutText(3, 10, "left over", 0x4E);
  host::SetCursor(3, 19);
  Int10(0x0013);
  Int10(0x0003);
  EXPECT_EQ(host::VideoMode(), 0x03);
  for (int r = 0; r < host::kRows; ++r)
    for (int c = 0; c < host::kColumns; ++c) ASSERT_EQ(host::ScreenCell(r, c), (host::Cell{' ', 0x07}));
  EXPECT_EQ(host::CursorRow(), 0);
  EXPECT_EQ(host::CursorColumn(), 0);
  // Text placed with PutText and then blanked by the mode set must not turn up as console output.
  EXPECT_TRUE(host::Transcript().empty());
}

TEST_F(VideoBiosTest, VbeAnswersComeFromTheProfile) {
  host::AdapterProfile vbe = host::VbeProfile(0x0300, 256, 0x0102);
  host::AddMode(vbe, 0x101, 640, 480, 8);
  host::AddMode(vbe, 0x102, host::MakeModeBlock(kAttrUsable, 800, 600, 8), 0x014F);  // block, yet AH=01h
  const host::AdapterProfile none = host::NoVbeProfile();
  struct Case {
    const char* what;
    const host::AdapterProfile* profile;
    uint16_t ax, cx;
    uint16_t axAfter;
    bool written;
  };
  // Without VBE the AX that went in comes back, so a caller can tell a missing VBE from a call
  // that failed with AH=01h.
  const Case cases[] = {
      {"controller", &vbe, 0x4F00, 0, 0x004F, true},
      {"controller without VBE", &none, 0x4F00, 0, 0x4F00, false},
      {"listed mode", &vbe, 0x4F01, 0x101, 0x004F, true},
      {"listed failing mode", &vbe, 0x4F01, 0x102, 0x014F, true},
      {"unlisted mode", &vbe, 0x4F01, 0x100, 0x014F, false},
      {"mode without VBE", &none, 0x4F01, 0x101, 0x4F01, false},
  };
  for (const Case& c : cases) {
    host::SetAdapter(*c.profile);
    // Refilled for each case, so that a block written by the case before cannot pass for this
    // one's answer.
    host::FillMemory(0x3000, 0, 1024, 0xEE);
    const BiosRegs out = Int10(c.ax, c.cx, 0x3000, 0);
    EXPECT_EQ(out.ax, c.axAfter) << c.what;
    const std::vector<uint8_t> block = host::PeekBytes(0x3000, 0, 512);
    if (!c.written) {
      EXPECT_EQ(std::count(block.begin(), block.end(), 0xEE), 512) << c.what;
    } else if (c.ax == 0x4F00) {
      EXPECT_EQ(block, c.profile->controllerBlock) << c.what;
      EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "VESA");
      EXPECT_EQ(FarPeek16(0x3000, offsetof(VbeControllerBlock, version)), 0x0300);
      EXPECT_EQ(FarPeek16(0x3000, offsetof(VbeControllerBlock, memoryBlocks)), 256);
    } else {
      const host::ModeBlock& expected = c.profile->Answer(c.cx).block;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin())) << c.what;
      EXPECT_EQ(FarPeek8(0x3000, 256), 0xEE) << c.what;  // 256 bytes, no more
    }
  }
}

TEST_F(VideoBiosTest, ModeBlockFieldsTheCallersRead) {
  const VbeModeBlock b = host::Fields(host::MakeModeBlock(kAttrUsable, 1024, 768, 15));
  EXPECT_EQ(b.attributes, 0x9B);
  EXPECT_EQ(b.width, 1024);
  EXPECT_EQ(b.height, 768);
  EXPECT_EQ(b.bitsPerPixel, 15);
}

TEST_F(VideoBiosTest, EveryCallIsLoggedAndOtherVectorsFault) {
  host::ClearIntLog();
  Int10(0x0013);
  Int10(0x4F01, 0x105, 0x3000, 0x10);
  ASSERT_EQ(host::IntLog().size(), 2u);
  EXPECT_EQ(host::IntLog()[1].vector, 0x10);
  EXPECT_EQ(host::IntLog()[1].in.cx, 0x105);
  EXPECT_EQ(host::IntLog()[1].in.di, 0x10);
  EXPECT_EQ(host::IntLog()[1].out.ax, 0x004F);
  BiosRegs r;
  InitRegs(r);
  EXPECT_EQ(r.ds, host::kProgramSegment);
  EXPECT_EQ(r.es, host::kProgramSegment);
  // Setting AH leaves the other registers as InitRegs gave them, which is enough here, since
  // vector 21h faults whatever AX holds.
  r.ah = 0x09;
  EXPECT_THROW(IntCall(0x21, r, r), host::HostFault);
  // IntCall logs the call before it throws, so the refused one is the third entry.
  EXPECT_EQ(host::IntLog().size(), 3u);
}

TEST_F(VideoBiosTest, TheIntHookSeesEachCallOnceLogged) {
  std::vector<std::pair<uint16_t, size_t>> seen;  // AX in, log size at the call
  // The hook runs after the event has gone into the log, so the size it sees already counts its
  // own call: 1 for the first, 2 for the second.
  host::SetIntHook([&](const host::IntEvent& e) { seen.push_back({e.in.ax, host::IntLog().size()}); });
  host::ClearIntLog();
  Int10(0x0013);
  Int10(0x4F00, 0, 0x3000, 0);
  EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, size_t>>{{0x0013, 1}, {0x4F00, 2}}));
}

// A VGA BIOS answers the display combination function; without a VGA
// nothing does, and nothing answers at port 3DAh either.
TEST_F(VideoBiosTest, OnlyAVgaKnowsTheDisplayCombination) {
  BiosRegs vga = Int10(0x1A00);
  EXPECT_EQ(vga.al, 0x1A);
  EXPECT_EQ(vga.bl, 0x08);  // VGA, colour monitor
  host::RemoveVga();
  const BiosRegs none = Int10(0x1A00);
  // A caller must look at AL: 1Ah there means the function is known, while an unchanged AX means
  // nobody answered.
  EXPECT_EQ(none.ax, 0x1A00);
  EXPECT_EQ(none.bx, 0u);
  // RemoveVga freezes the status port at FFh, as if nothing drove the bus.
  EXPECT_EQ(In8(kPortInputStatus), 0xFF);
  // RemoveVga has no counterpart that puts the VGA back; a Reset does it.
  host::Reset();
  EXPECT_EQ(Int10(0x1A00).al, 0x1A);
}
