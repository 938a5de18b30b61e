#include "gfx/screen.h"

#include "vbe/adapter.h"

void SetGraphicsMode() { BiosSetMode(kModeGraphics); }
void SetTextMode() { BiosSetMode(kModeText); }

void FillScreen(Segment target, uint8_t colour) { FarFill32(target, 0x01010101u * colour, kImageBytes / 4); }

void CopyScreen(Segment source, Segment destination) { FarCopy32(source, destination, kImageBytes / 4); }

void WaitRetrace() {
  while (InRetrace()) {
  }
  while (!InRetrace()) {
  }
}

// One pass in place, downward from row 199 column 0 to offset 321.  The
// neighbours are taken by offset alone; p+1, p+2, p+319 and p+320 already
// hold their new values when p is computed, p-1, p-2, p-319 and p-320 still
// their old ones.  The first step reads offset 64,000, the byte just past the
// image.
//
// The sum for p splits into the two values just stored (p+1, p+2) and two
// triples that each step reads once: the step at p reads p-2, p+319 and
// p-320; the step before it (at p+1) read p-1, p+320 and p-319.  Each step
// therefore reads three bytes and adds its triple to the value it stored
// last (P); the sum is P plus the P of the step before.  The loop counts
// n = p - 320 down to 1.
void BlurScreen(Segment target) {
  SelectSource(target);
  SelectTarget(target);
  constexpr uint16_t kFirst = 63680, kBase = 320;
  uint32_t before = Source8At<kFirst + 1>(0) + Source8At<kFirst - 2>(0) + Source8At<kFirst + 319>(0) +
                    Source8At<kFirst - 320>(0);
  uint32_t v = (before + Source8At<kFirst + 2>(0) + Source8At<kFirst - 1>(0) + Source8At<kFirst + 320>(0) +
                Source8At<kFirst - 319>(0)) >> 3;
  uint16_t n = kFirst - kBase;
  SetTarget8At<kBase>(n, static_cast<uint8_t>(v));
  while (--n != 0) {
    const uint32_t now = v + Source8At<kBase - 2>(n) + Source8At<kBase + 319>(n) + Source8At<kBase - 320>(n);
    v = (now + before) >> 3;
    SetTarget8At<kBase>(n, static_cast<uint8_t>(v));
    before = now;
  }
}
