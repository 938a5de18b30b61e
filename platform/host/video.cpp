// The simulated VGA and video BIOS: the DAC behind ports 3C7h/3C8h/3C9h, the
// input status register 3DAh on a 70.09 Hz clock, VGA memory at A000h, and
// INT 10h (set mode 13h/03h, VBE 4F00h/4F01h from the adapter profile).
#include <stdio.h>

#include <algorithm>

#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

constexpr uint64_t kLineNs = 31'778;           // one scan line at 31.47 kHz
constexpr uint64_t kLineDisplayNs = 25'422;    // the visible part of a line
// 10 s of simulated time: a wait for a retrace takes at most a frame, or
// two BIOS ticks when none comes.
constexpr uint64_t kStatusPatienceReads = 10'000'000;

struct Video {
  AdapterProfile profile;
  uint8_t mode = kModeText;
  std::vector<IntEvent> intLog;
  FrameHook frameHook;
  std::function<void()> retraceHook;
  std::function<void(const IntEvent&)> intHook;
  uint32_t framesShown = 0;

  uint8_t dac[768] = {};
  uint8_t readIndex = 0, writeIndex = 0, component = 0;
  bool readMode = false;
  std::vector<PortEvent> portLog;
  bool logStatus = false;

  bool vga = true;
  int frozenStatus = -1;  // what 3DAh reads whatever the clock; -1: the clock's
  uint64_t statusRun = 0;  // 3DAh reads since the last other port access or DOS call

  uint64_t clock = 0;
  uint64_t statusReads = 0;
  uint32_t retracesSeen = 0;
  int lastRetraceBit = -1;  // of the last 3DAh read; -1 before the first
};

Video& V() {
  static Video v;
  return v;
}

bool RetraceAt(uint64_t t) { return t % kFrameNs >= kFrameNs - kRetraceNs; }

void LoadDac(const std::vector<uint8_t>& colours, size_t first) {
  std::copy(colours.begin(), colours.end(), V().dac + 3 * first);
}

// The 64 colours of the EGA palette that a text mode loads into entries 0..63.
std::vector<uint8_t> EgaPalette() {
  std::vector<uint8_t> p;
  for (int i = 0; i < 64; ++i) {
    p.push_back(static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1)));
    p.push_back(static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1)));
    p.push_back(static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1)));
  }
  return p;
}

std::string Hex4(unsigned v) {
  char s[8];
  snprintf(s, sizeof s, "%04X", v & 0xFFFF);
  return s;
}

void WriteBlock(Segment es, uint16_t di, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) Poke8(es, static_cast<uint16_t>(di + i), bytes[i]);
}

void SetMode(BiosRegs& r) {
  Video& v = V();
  const uint8_t mode = r.al & 0x7F;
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

void VideoBios(BiosRegs& r) {
  const AdapterProfile& p = V().profile;
  if (r.ah == 0x00) {
    SetMode(r);
  } else if (r.ax == 0x1A00) {
    if (V().vga) {
      r.al = 0x1A;  // the function is known
      r.bx = 0x0008;  // the active display: VGA with a colour monitor
    }
  } else if (r.ah == 0x0F) {
    r.al = V().mode;
    r.ah = V().mode == kModeGraphics ? 40 : 80;
    r.bh = 0;
  } else if (r.ax == kVbeControllerInfo) {
    if (p.hasControllerBlock) WriteBlock(r.es, r.di, p.controllerBlock.data(), p.controllerBlock.size());
    r.ax = p.controllerAx;
  } else if (r.ax == kVbeModeInfo) {
    const ModeAnswer& a = p.Answer(r.cx);
    if (a.hasBlock) WriteBlock(r.es, r.di, a.block.data(), a.block.size());
    r.ax = a.ax;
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
      bool vertical = RetraceAt(v.clock);
      const bool horizontal = v.clock % kLineNs >= kLineDisplayNs;
      value = static_cast<uint8_t>((vertical ? kStatusRetrace : 0) | (vertical || horizontal ? kStatusDisplayOff : 0));
      if (v.frozenStatus >= 0) {
        value = static_cast<uint8_t>(v.frozenStatus);
        vertical = (value & kStatusRetrace) != 0;
      }
      ++v.statusReads;
      if (++v.statusRun > kStatusPatienceReads)
        throw HostFault("the program polls port 3DAh for ever: " + std::to_string(v.statusRun) +
                        " reads in a row without another port access or a DOS call");
      const int bit = vertical ? 1 : 0;
      const bool started = bit == 1 && v.lastRetraceBit == 0;
      v.lastRetraceBit = bit;
      v.clock += kPortAccessNs;
      if (v.logStatus) v.portLog.push_back({port, false, value});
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
        ++v.readIndex;
      }
      break;
    case kPortDacReadIndex:
      value = v.readMode ? 0x03 : 0x00;  // DAC state register
      break;
    case kPortDacWriteIndex:
      value = v.writeIndex;
      break;
    default:
      break;
  }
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
    default:
      break;
  }
  v.statusRun = 0;
  v.clock += kPortAccessNs;
  v.portLog.push_back({port, true, value});
}

void internal::StatusPollInterrupted() { V().statusRun = 0; }

const std::vector<PortEvent>& PortLog() { return V().portLog; }
void ClearPortLog() { V().portLog.clear(); }
void LogStatusReads(bool on) { V().logStatus = on; }

// ---- DAC ----

const uint8_t* Dac() { return V().dac; }
Rgb DacEntry(uint8_t i) { return {V().dac[3 * i], V().dac[3 * i + 1], V().dac[3 * i + 2]}; }

void SetDacEntry(uint8_t i, Rgb c) {
  V().dac[3 * i] = c.r & 0x3F;
  V().dac[3 * i + 1] = c.g & 0x3F;
  V().dac[3 * i + 2] = c.b & 0x3F;
}

// The VGA BIOS palette of mode 13h: 16 EGA colours, 16 greys, then 24 hues
// at 3 saturations for 3 intensities, and 8 black entries.
std::vector<uint8_t> DefaultPalette13h() {
  std::vector<uint8_t> p = EgaPalette();
  p.resize(16 * 3);
  static const uint8_t kEga16[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  const std::vector<uint8_t> ega = EgaPalette();
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[3 * i + c] = ega[3 * kEga16[i] + c];
  static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (uint8_t g : kGreys) p.insert(p.end(), {g, g, g});
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  for (const auto& l : kLevels) {
    // Around the colour wheel: blue, magenta, red, yellow, green, cyan.
    for (int k = 0; k < 4; ++k) p.insert(p.end(), {l[k], l[0], l[4]});
    for (int k = 4; k > 0; --k) p.insert(p.end(), {l[4], l[0], l[k]});
    for (int k = 0; k < 4; ++k) p.insert(p.end(), {l[4], l[k], l[0]});
    for (int k = 4; k > 0; --k) p.insert(p.end(), {l[k], l[4], l[0]});
    for (int k = 0; k < 4; ++k) p.insert(p.end(), {l[0], l[4], l[k]});
    for (int k = 4; k > 0; --k) p.insert(p.end(), {l[0], l[k], l[4]});
  }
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
  v.clock = (v.clock / kFrameNs + 1) * kFrameNs - kRetraceNs / 2;
}

uint8_t TickCountLow() { return static_cast<uint8_t>(V().clock / kTickNs); }

uint64_t FramesElapsed() { return (V().clock + kRetraceNs) / kFrameNs; }
uint32_t RetracesSeen() { return V().retracesSeen; }
uint64_t StatusReads() { return V().statusReads; }

// ---- Display and BIOS ----

void SetAdapter(const AdapterProfile& profile) { V().profile = profile; }

void RemoveVga() {
  V().vga = false;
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
  if (dst != kVgaMemory) return;
  Video& v = V();
  ++v.framesShown;
  if (v.frameHook) v.frameHook(Screen(), v.dac);
}

void internal::ResetVideo() {
  Video& v = V();
  v = Video{};
  v.profile = StandardProfile();
  LoadDac(DefaultPalette13h(), 0);
  LoadDac(EgaPalette(), 0);
}

}  // namespace host

void IntCall(uint8_t vector, const BiosRegs& in, BiosRegs& out) {
  const BiosRegs given = in;
  BiosRegs r = in;
  if (vector == 0x10) host::VideoBios(r);
  out = r;
  host::V().intLog.push_back({vector, given, r});
  if (host::V().intHook) host::V().intHook(host::V().intLog.back());
  if (vector != 0x10)
    throw host::HostFault("INT " + host::Hex4(vector).substr(2) + "h AX=" + host::Hex4(given.ax) +
                          "h is not simulated (the platform services stand in for DOS)");
}
