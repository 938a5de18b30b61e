// The simulated VGA and video BIOS: the DAC behind ports 3C7h/3C8h/3C9h, the
// input status register 3DAh on a 70.09 Hz clock, VGA memory at A000h, and
// INT 10h (set mode 13h/03h, VBE 4F00h/4F01h from the adapter profile, and
// 4F02h/4F05h with the video memory behind a linear frame buffer and window A).
#include <stdio.h>

#include <algorithm>
#include <map>

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

constexpr uint64_t kLineNs = 31'778;         // one scan line at 31.47 kHz
constexpr uint64_t kLineDisplayNs = 25'422;  // the visible part of a line
// 10 s of simulated time: a wait for a retrace takes at most a frame, or
// two BIOS ticks when none comes.
constexpr uint64_t kStatusPatienceReads = 10'000'000;

// All the state of the adapter sits in this one object, and its initialisers are the power-on
// values. ResetVideo relies on that: it assigns a fresh object, so a field added here with an
// initialiser is reset without further code.
struct Video {
  AdapterProfile profile;
  uint8_t mode = kModeText;
  std::vector<IntEvent> intLog;
  FrameHook frameHook;
  std::function<void()> retraceHook;
  std::function<void(const IntEvent&)> intHook;
  uint32_t framesShown = 0;

  uint8_t dac[768] = {};
  // `component` runs 0, 1, 2 for red, green, blue and is shared by reads and writes; selecting
  // either index sets it back to 0.
  uint8_t readIndex = 0, writeIndex = 0, component = 0;
  bool readMode = false;
  std::vector<PortEvent> portLog;
  bool logStatus = false;

  bool vga = true;
  int frozenStatus = -1;   // what 3DAh reads whatever the clock; -1: the clock's
  uint64_t statusRun = 0;  // 3DAh reads since the last other port access or DOS call

  uint64_t clock = 0;
  uint64_t statusReads = 0;
  uint32_t retracesSeen = 0;
  // A retrace counts as seen when a read with the bit clear is followed by one with it set.
  // Starting at -1 keeps a first read that is already inside a retrace from counting.
  int lastRetraceBit = -1;  // of the last 3DAh read; -1 before the first

  // VBE modes: the mode set through 4F02h (-1: none), its block, the video
  // memory and window A's position (`attached`: A000h holds its bytes).
  int vbeMode = -1;
  bool linear = false;
  // A copy, so that a later SetAdapter does not change the layout of the mode in force.
  ModeBlock block{};
  std::vector<uint8_t> vram;
  uint16_t windowPosition = 0;
  bool attached = false;
  std::map<uint16_t, uint16_t> refused;
  bool v86 = false;
  bool linearBegun = false;
  std::function<void(uint16_t)> announceHook;
  std::vector<uint16_t> announced;
};

Video& V() {
  static Video v;
  return v;
}

// The retrace is the last kRetraceNs of each frame, so clock 0 is the start of the visible
// picture.
bool RetraceAt(uint64_t t) { return t % kFrameNs >= kFrameNs - kRetraceNs; }

// Copies all the colours given, with no bound of its own: 3 * first plus their number must stay
// within 768.
void LoadDac(const std::vector<uint8_t>& colours, size_t first) {
  std::copy(colours.begin(), colours.end(), V().dac + 3 * first);
}

// The 64 colours of the EGA palette that a text mode loads into entries 0..63.
std::vector<uint8_t> EgaPalette() {
  std::vector<uint8_t> p;
  // Bits 0 to 2 add 42 to blue, green and red, and bits 3 to 5 add 21 to the same. Colour 20 has
  // bits 2 and 4 set and becomes 42, 21, 0.
  for (int i = 0; i < 64; ++i) {
    p.push_back(static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1)));
    p.push_back(static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1)));
    p.push_back(static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1)));
  }
  return p;
}

void WriteBlock(Segment es, uint16_t di, const uint8_t* bytes, size_t n) {
  // The offset wraps within the segment, as on a real-mode PC: after FFFFh comes 0 of the same
  // segment.
  for (size_t i = 0; i < n; ++i) Poke8(es, static_cast<uint16_t>(di + i), bytes[i]);
}

void SetMode(BiosRegs& r) {
  Video& v = V();
  v.vbeMode = -1;
  v.attached = false;
  const uint8_t mode = r.al & 0x7F;
  // Bit 7 of AL asks for the memory to be kept: 93h sets mode 13h, loads the palette and leaves
  // the image alone.
  const bool keepMemory = (r.al & 0x80) != 0;
  v.mode = mode;
  if (mode == kModeGraphics) {
    if (!keepMemory) FillMemory(kVgaMemory, 0, kImageBytes, 0);
    LoadDac(DefaultPalette13h(), 0);
  } else if (mode == kModeText) {
    internal::ConsoleTextModeSet();
    LoadDac(EgaPalette(), 0);
  }
}

// Window A's bytes between A000h and the video memory: `store` writes back
// what the program put there, else they are fetched.
void Window(bool store) {
  Video& v = V();
  const VbeModeBlock b = Fields(v.block);
  // The position counts units of the granularity, which is in KB: position 2 at a granularity of
  // 64 starts at byte 131072.
  const uint32_t at = v.windowPosition * (b.granularity * 1024u);
  // A window that reaches past the end of the video memory is copied only up to that end.
  for (uint32_t i = 0; i < b.windowSize * 1024u && at + i < v.vram.size(); ++i) {
    uint8_t* window = MemoryAt(b.segmentA, 0) + i;
    if (store)
      v.vram[at + i] = *window;
    else
      *window = v.vram[at + i];
  }
}

// The checks all come before the first change of state, so a refused call leaves the mode, the
// video memory and the window as they were.
void SetVbeMode(BiosRegs& r) {
  Video& v = V();
  const AdapterProfile& p = v.profile;
  if (!p.hasControllerBlock) return;  // no VBE BIOS: AX stays
  // The bits above are flags, not part of the number: BX=4101h asks for mode 101h.
  const uint16_t mode = r.bx & 0x07FF;
  if (auto it = v.refused.find(mode); it != v.refused.end()) {
    r.ax = it->second;
    return;
  }
  const ModeAnswer& a = p.Answer(mode);
  // A mode without a block counts as having no attributes, so it fails the supported test below.
  const uint16_t attributes = a.hasBlock ? Fields(a.block).attributes : 0;
  const bool linear = (r.bx & kVbeLinearBit) != 0;
  if (a.ax != kVbeOk || !(attributes & kAttrSupported) || (linear && !(attributes & kAttrLinear))) {
    r.ax = kVbeFailed;
    return;
  }
  const VbeControllerBlock c = Fields(p.controllerBlock);
  // The controller block gives the memory in units of 64 KB: 256 of them are 16 MB. A count of 0
  // is also taken as 16 MB.
  const size_t bytes = c.memoryBlocks ? c.memoryBlocks * size_t{0x10000} : size_t{16} << 20;
  // The keep flag helps only while the size stays the same; after a change of adapter memory the
  // contents start from zero.
  if (!(r.bx & kVbeKeepMemoryBit) || v.vram.size() != bytes) v.vram.assign(bytes, 0);
  v.vbeMode = mode;
  v.linear = linear;
  v.block = a.block;
  v.windowPosition = 0;
  v.attached = false;
  r.ax = kVbeOk;
}

void SetWindow(BiosRegs& r) {
  Video& v = V();
  // Only window A (BL=0) exists here, and only in a mode set through 4F02h.
  if (v.vbeMode < 0 || r.bl != 0) {
    r.ax = kVbeFailed;
    return;
  }
  if (r.bh == 1) {
    r.dx = v.windowPosition;
  } else {
    // The order matters: the bytes at A000h belong to the old position and must be stored before
    // windowPosition changes; only then can the new position's bytes replace them.
    if (v.attached) Window(true);
    v.windowPosition = r.dx;
    Window(false);
    v.attached = true;
  }
  r.ax = kVbeOk;
}

// The order of the branches matters: the 4Fxx functions handled here must come before the general
// AH=4Fh branch, which fails the rest. A call that matches nothing returns with its registers
// unchanged.
void VideoBios(BiosRegs& r) {
  const AdapterProfile& p = V().profile;
  if (r.ah == 0x00) {
    SetMode(r);
  } else if (r.ax == 0x1A00) {
    if (V().vga) {
      r.al = 0x1A;    // the function is known
      r.bx = 0x0008;  // the active display: VGA with a colour monitor
    }
  } else if (r.ah == 0x0F) {
    r.al = V().mode;
    r.ah = V().mode == kModeGraphics ? 40 : 80;
    r.bh = 0;
  } else if (r.ax == kVbeControllerInfo) {
    // AX comes from the profile even when there is no block to write, so the profile decides how a
    // missing VBE looks.
    if (p.hasControllerBlock) WriteBlock(r.es, r.di, p.controllerBlock.data(), p.controllerBlock.size());
    r.ax = p.controllerAx;
  } else if (r.ax == kVbeModeInfo) {
    const ModeAnswer& a = p.Answer(r.cx);
    if (a.hasBlock) WriteBlock(r.es, r.di, a.block.data(), a.block.size());
    r.ax = a.ax;
  } else if (r.ax == kVbeSetMode) {
    SetVbeMode(r);
  } else if (r.ax == kVbeWindow && p.hasControllerBlock) {
    SetWindow(r);
  } else if (r.ah == 0x4F) {
    if (p.hasControllerBlock) r.ax = kVbeFailed;  // a VBE BIOS: function failed; none: AX stays
  }
}

}  // namespace

// ---- Ports ----

uint8_t PortIn(uint16_t port) {
  Video& v = V();
  uint8_t value = 0xFF;
  switch (port) {
    case kPortInputStatus: {
      // The value belongs to the time before the read, and the read then moves the clock on by
      // kPortAccessNs. That is what brings a polling loop to its end, since no real time is
      // involved.
      bool vertical = RetraceAt(v.clock);
      const bool horizontal = v.clock % kLineNs >= kLineDisplayNs;
      value = static_cast<uint8_t>((vertical ? kStatusRetrace : 0) | (vertical || horizontal ? kStatusDisplayOff : 0));
      // The frozen value also feeds the retrace detection below; being constant, it can give one
      // start at most.
      if (v.frozenStatus >= 0) {
        value = static_cast<uint8_t>(v.frozenStatus);
        vertical = (value & kStatusRetrace) != 0;
      }
      ++v.statusReads;
      // 10,000,000 reads in a row are allowed, and the next one throws, which ends a loop that
      // would otherwise hang the test.
      if (++v.statusRun > kStatusPatienceReads)
        throw HostFault("the program polls port 3DAh for ever: " + std::to_string(v.statusRun) +
                        " reads in a row without another port access or a DOS call");
      const int bit = vertical ? 1 : 0;
      const bool started = bit == 1 && v.lastRetraceBit == 0;
      v.lastRetraceBit = bit;
      v.clock += kPortAccessNs;
      if (v.logStatus) v.portLog.push_back({port, false, value});
      // The hook comes last, when the clock, the log and lastRetraceBit are up to date, so it may
      // read ports itself.
      if (started) {
        ++v.retracesSeen;
        if (v.retraceHook) v.retraceHook();
      }
      return value;
    }
    case kPortDacData:
      value = v.dac[3 * v.readIndex + v.component];
      if (++v.component == 3) {
        v.component = 0;
        // The 8-bit index wraps from 255 to 0, so the largest offset is 3 * 255 + 2 = 767, the
        // last byte of the table.
        ++v.readIndex;
      }
      break;
    case kPortDacReadIndex:
      value = v.readMode ? 0x03 : 0x00;  // DAC state register
      break;
    case kPortDacWriteIndex: value = v.writeIndex; break;
    default: break;
  }
  // Status reads have returned by now, so they neither end their own run nor enter the log here.
  v.statusRun = 0;
  v.clock += kPortAccessNs;
  v.portLog.push_back({port, false, value});
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  Video& v = V();
  switch (port) {
    case kPortDacReadIndex:
      v.readIndex = value;
      // The two indices move together: selecting entry 5 for reading leaves 6 in the write index,
      // and selecting 5 for writing leaves 4 in the read index. Both wrap at 8 bits.
      v.writeIndex = static_cast<uint8_t>(value + 1);
      v.component = 0;
      v.readMode = true;
      break;
    case kPortDacWriteIndex:
      v.writeIndex = value;
      v.readIndex = static_cast<uint8_t>(value - 1);
      v.component = 0;
      v.readMode = false;
      break;
    case kPortDacData:
      v.dac[3 * v.writeIndex + v.component] = value & 0x3F;  // a 6-bit DAC
      if (++v.component == 3) {
        v.component = 0;
        ++v.writeIndex;
      }
      break;
    default: break;
  }
  v.statusRun = 0;
  v.clock += kPortAccessNs;
  v.portLog.push_back({port, true, value});
}

// Lets code outside the port functions end a run of status reads, so that a program making DOS
// calls between its polls is not taken for a hanging one.
void internal::StatusPollInterrupted() { V().statusRun = 0; }

const std::vector<PortEvent>& PortLog() { return V().portLog; }
void ClearPortLog() { V().portLog.clear(); }
void LogStatusReads(bool on) { V().logStatus = on; }

// ---- DAC ----

const uint8_t* Dac() { return V().dac; }
Rgb DacEntry(uint8_t i) { return {V().dac[3 * i], V().dac[3 * i + 1], V().dac[3 * i + 2]}; }

void PokeDacEntry(uint8_t i, Rgb c) {
  V().dac[3 * i] = c.r & 0x3F;
  V().dac[3 * i + 1] = c.g & 0x3F;
  V().dac[3 * i + 2] = c.b & 0x3F;
}

// The VGA BIOS palette of mode 13h: 16 EGA colours, 16 greys, then 24 hues
// at 3 saturations for 3 intensities, and 8 black entries.
std::vector<uint8_t> DefaultPalette13h() {
  std::vector<uint8_t> p = EgaPalette();
  // Only the length matters here: the loop below overwrites all 48 bytes with the 16 chosen
  // colours.
  p.resize(16 * 3);
  // Indices into the 64 EGA colours. Entry 6 takes 20, which gives brown, and entries 8 to 15 take
  // 56 to 63, where all three 21 steps are added.
  static const uint8_t kEga16[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  const std::vector<uint8_t> ega = EgaPalette();
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[3 * i + c] = ega[3 * kEga16[i] + c];
  static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (uint8_t g : kGreys) p.insert(p.end(), {g, g, g});
  // Each row is a ramp from the lowest to the highest level of one ring of hues. Three rows with a
  // rising low end, so fading saturation, make up one intensity.
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  // Each row adds six runs of four, 24 entries. A run stops one step short of its corner, because
  // the next run starts on it; the first row fills entries 32 to 55.
  for (const auto& l : kLevels) {
    // Around the colour wheel: blue, magenta, red, yellow, green, cyan.
    for (int k = 0; k < 4; ++k) p.insert(p.end(), {l[k], l[0], l[4]});
    for (int k = 4; k > 0; --k) p.insert(p.end(), {l[4], l[0], l[k]});
    for (int k = 0; k < 4; ++k) p.insert(p.end(), {l[4], l[k], l[0]});
    for (int k = 4; k > 0; --k) p.insert(p.end(), {l[k], l[4], l[0]});
    for (int k = 0; k < 4; ++k) p.insert(p.end(), {l[0], l[4], l[k]});
    for (int k = 4; k > 0; --k) p.insert(p.end(), {l[0], l[k], l[4]});
  }
  // 32 + 9 * 24 = 248 entries are there by now, and this adds the 8 black ones.
  p.resize(768, 0);
  return p;
}

// ---- Clock ----

uint64_t ClockNs() { return V().clock; }
void SetClockNs(uint64_t ns) { V().clock = ns; }
void AdvanceClockNs(uint64_t ns) { V().clock += ns; }
bool ClockInRetrace() { return RetraceAt(V().clock); }

void StartInsideRetrace() {
  Video& v = V();
  if (RetraceAt(v.clock)) return;
  // Goes to the middle of the current frame's retrace. The clock only moves forward, because a
  // time that is not in the retrace lies before it.
  v.clock = (v.clock / kFrameNs + 1) * kFrameNs - kRetraceNs / 2;
}

// Adding the retrace length makes a frame count from the moment its retrace begins, not from its
// end.
uint64_t FramesElapsed() { return (V().clock + kRetraceNs) / kFrameNs; }
uint32_t RetracesSeen() { return V().retracesSeen; }
uint64_t StatusReads() { return V().statusReads; }

// ---- Display and BIOS ----

void SetAdapter(const AdapterProfile& profile) { V().profile = profile; }

void RemoveVga() {
  V().vga = false;
  // Bit 3 of FFh is set for good, so a loop that waits for the retrace to end runs into the
  // patience limit in PortIn.
  V().frozenStatus = 0xFF;
}

void FreezeInputStatus(uint8_t value) { V().frozenStatus = value; }
const AdapterProfile& Adapter() { return V().profile; }
uint8_t VideoMode() { return V().mode; }
const std::vector<IntEvent>& IntLog() { return V().intLog; }
void ClearIntLog() { V().intLog.clear(); }
const uint8_t* Screen() { return MemoryAt(kVgaMemory, 0); }
void SetFrameHook(FrameHook hook) { V().frameHook = std::move(hook); }
void SetRetraceHook(std::function<void()> hook) { V().retraceHook = std::move(hook); }
void SetIntHook(std::function<void(const IntEvent&)> hook) { V().intHook = std::move(hook); }
uint32_t FramesShown() { return V().framesShown; }

void BlockCopied(Segment dst) {
  // Compares the segment alone, so a copy that reaches the same memory through another segment is
  // not counted as a frame.
  if (dst != kVgaMemory) return;
  Video& v = V();
  ++v.framesShown;
  if (v.frameHook) v.frameHook(Screen(), v.dac);
}

// ---- VBE modes ----

void RefuseSetMode(uint16_t mode, uint16_t ax) { V().refused[mode] = ax; }
int VbeMode() { return V().vbeMode; }
bool VbeLinear() { return V().linear; }
const std::vector<uint8_t>& VideoMemory() {
  // While window A is attached, the newest bytes are at A000h and must be stored first. The
  // reference returned therefore shows the state at this call; call again after further writes.
  if (V().attached) Window(true);
  return V().vram;
}
uint16_t WindowPosition() { return V().windowPosition; }
// Takes effect at the next BeginLinear; permission already given stays.
void SetVirtual8086(bool on) { V().v86 = on; }
void SetAnnounceHook(std::function<void(uint16_t)> hook) { V().announceHook = std::move(hook); }
const std::vector<uint16_t>& Announced() { return V().announced; }

// Returns the pixels undecoded: palette indices at 8 bits, else three channel values each in its
// own width, listed in `sizes`. In a text mode only the DAC is filled in and there are no pixels.
Picture ShownPicture() {
  Video& v = V();
  Picture pic;
  pic.dac.assign(v.dac, v.dac + 768);
  if (v.vbeMode < 0) {
    if (v.mode != kModeGraphics) return pic;
    pic.width = kImageWidth;
    pic.height = kImageHeight;
    pic.bitsPerPixel = 8;
    pic.pixels.assign(Screen(), Screen() + kImageBytes);
    return pic;
  }
  const std::vector<uint8_t>& vram = VideoMemory();
  const VbeModeBlock b = Fields(v.block);
  // Byte 5 is the high byte of the version, which follows the 4-byte signature: 0300h gives 3. The
  // separate pitch and masks for linear modes came with VBE 3.0, so older adapters use the
  // ordinary fields.
  const bool vbe3 = v.profile.controllerBlock.size() > 5 && v.profile.controllerBlock[5] >= 3;
  const bool lin = v.linear && vbe3;
  const uint32_t pitch = lin ? b.linBytesPerLine : b.bytesPerLine;
  // Steps through the block as bytes, so the size and position fields of red, green and blue must
  // stay adjacent and in this order.
  const uint8_t* masks = lin ? &b.linRedSize : &b.redSize;  // size, position for red, green, blue
  // Rounds up to whole bytes: 15 bits per pixel take 2.
  const int bytes = (b.bitsPerPixel + 7) / 8;
  pic.width = b.width;
  pic.height = b.height;
  pic.bitsPerPixel = b.bitsPerPixel;
  for (int c = 0; c < 3 && pic.bitsPerPixel != 8; ++c) pic.sizes[c] = masks[2 * c];
  pic.pixels.reserve(static_cast<size_t>(b.width) * b.height * (pic.bitsPerPixel == 8 ? 1 : 3));
  for (uint32_t y = 0; y < b.height; ++y) {
    for (uint32_t x = 0; x < b.width; ++x) {
      const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
      // A pixel that lies beyond the video memory reads as 0.
      const uint32_t value = at + bytes <= vram.size() ? LoadLe(&vram[at], bytes) : 0;
      if (pic.bitsPerPixel == 8) {
        pic.pixels.push_back(static_cast<uint8_t>(value));
        continue;
      }
      for (int c = 0; c < 3; ++c)
        pic.pixels.push_back(static_cast<uint8_t>((value >> masks[2 * c + 1]) & ((1u << masks[2 * c]) - 1)));
    }
  }
  return pic;
}

void internal::ResetVideo() {
  Video& v = V();
  v = Video{};
  v.profile = StandardProfile();
  // The order matters: the first palette fills all 256 entries, then the text mode's 64 colours
  // replace entries 0 to 63. The other way round they would be lost.
  LoadDac(DefaultPalette13h(), 0);
  LoadDac(EgaPalette(), 0);
}

}  // namespace host

bool BeginLinear() {
  host::Video& v = host::V();
  // The answer is remembered, and LinearCopy32 throws without it, so a program must ask first and
  // respect a refusal.
  v.linearBegun = !v.v86;
  return v.linearBegun;
}

void LinearCopy32(uint32_t address, const void* near, uint16_t dwords) {
  host::Video& v = host::V();
  if (!v.linearBegun)
    throw host::HostFault(v.v86 ? "LinearCopy32 in virtual 8086 mode (a protection fault on DOS)"
                                : "LinearCopy32 before BeginLinear said it can be used");
  const uint32_t bytes = dwords * 4u;
  const uint32_t base = host::Fields(v.block).framebuffer;
  // The test against base comes before the subtraction, which would wrap in 32 bits for a lower
  // address. The 64-bit sum keeps the end of the range from wrapping too.
  if (v.vbeMode >= 0 && v.linear && address >= base && address - base + uint64_t{bytes} <= v.vram.size()) {
    __builtin_memcpy(&v.vram[address - base], near, bytes);
  } else if (uint64_t{address} + bytes <= host::kMemoryBytes - 16) {
    __builtin_memcpy(host::g_memory + address, near, bytes);
  } else {
    throw host::HostFault("LinearCopy32 of " + std::to_string(bytes) + " bytes to physical address " +
                          host::internal::Hex(address, 8) + "h, where no memory answers");
  }
}

void AnnouncePicture(uint16_t number) {
  host::Video& v = host::V();
  // Recorded before the hook runs, so the hook finds its own number at the end of Announced().
  v.announced.push_back(number);
  if (v.announceHook) v.announceHook(number);
}

uint16_t VideoCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, Segment block) {
  BiosRegs r;
  InitRegs(r);
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  // Segment 0 means no buffer: ES then stays as InitRegs set it.
  if (block) r.es = block;
  IntCall(0x10, r, r);
  // AX is all that comes back; a caller that needs another register, such as DX from a window
  // query, must use IntCall.
  return r.ax;
}

void IntCall(uint8_t vector, const BiosRegs& in, BiosRegs& out) {
  // `in` and `out` may be the same object, as in VideoCall, so the input is saved before `out` is
  // written; otherwise the log would show the results as the input.
  const BiosRegs given = in;
  BiosRegs r = in;
  if (vector == 0x10) host::VideoBios(r);
  out = r;
  host::V().intLog.push_back({vector, given, r});
  // The hook gets a reference into the log, which holds only until the log grows; a hook that
  // makes an INT call itself must copy what it needs first.
  if (host::V().intHook) host::V().intHook(host::V().intLog.back());
  if (vector != 0x10)
    throw host::HostFault("INT " + host::internal::Hex(vector, 2) + "h AX=" + host::internal::Hex(given.ax, 4) +
                          "h is not simulated (the platform services stand in for DOS)");
}
