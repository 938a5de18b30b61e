#include "gfx/screen.h"

#include "vbe/adapter.h"

void SetGraphicsMode() { BiosSetMode(kModeGraphics); }
void SetTextMode() { BiosSetMode(kModeText); }

void FillScreen(Segment target, uint8_t colour) { FarFill32(target, 0x01010101u * colour, kImageBytes / 4); }

void CopyScreen(Segment source, Segment destination) { FarCopy32(source, destination, kImageBytes / 4); }

namespace {
constexpr uint32_t kRetraceGiveUpTicks = 2;
}  // namespace

// The first poll with the retrace bit set after one with it clear is the
// start of a retrace.  (At midnight, when the tick count goes back to 0, a
// wait gives up at once.)
void WaitRetrace() {
  const uint32_t start = TimerTicks();
  bool clearSeen = false;
  while (TimerTicks() - start < kRetraceGiveUpTicks) {
    const bool inRetrace = InRetrace();
    if (inRetrace && clearSeen) return;
    if (!inRetrace) clearSeen = true;
  }
}

namespace {

constexpr uint16_t kBase = 320;             // the blur counts n = p - 320
constexpr uint16_t kLastN = 63680 - kBase;  // p = 63,680: row 199, column 0
constexpr uint16_t kRowParagraphs = kImageWidth / 16;

uint8_t zeroRow[kImageWidth];  // never written

bool BlankRow(Segment target, uint16_t row) {
  return FarEqual32(static_cast<Segment>(target + row * kRowParagraphs), zeroRow, kImageWidth / 4);
}

// The blur's state between two steps: the value stored last (P) and the
// triple read by the step before it.
uint32_t blurV, blurBefore;

// The steps from p = n + 320 down to p = stop + 320.
__attribute__((noinline)) void BlurSteps(uint32_t n, uint32_t stop) {
  uint32_t v = blurV, before = blurBefore;
  for (;;) {
    const uint32_t now = v + Source8At<kBase - 2>(n) + Source8At<kBase + 319>(n) + Source8At<kBase - 320>(n);
    v = (now + before) >> 3;
    SetTarget8At<kBase>(n, static_cast<uint8_t>(v));
    before = now;
    if (n == stop) break;
    --n;
  }
  blurV = v;
  blurBefore = before;
}

}  // namespace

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
// last (P); the sum is P plus the P of the step before.
//
// A sum of zeros is zero, so the pass runs only where a non-zero byte can
// reach.  Above the last row that holds one (when the byte past the image
// is zero), the steps read only zeros and store zeros over zeros: the pass
// starts at the end of the row below it, its state read from the bytes
// there (old and new values are the same zeros).  From the first row that
// holds a non-zero byte upward the old values are zero; once a whole row
// has come out zero, every step after it reads only zeros: the pass ends.
void BlurScreen(Segment target) {
  uint16_t first = 0, last = kImageHeight - 1;
  while (first < kImageHeight && BlankRow(target, first)) ++first;
  SelectSource(target);
  SelectTarget(target);
  if (Source8At<kImageBytes>(0) == 0) {
    if (first == kImageHeight) return;  // all zero: nothing changes
    while (BlankRow(target, last)) --last;
  }
  const uint32_t low = first * kImageWidth;  // no non-zero byte before it
  uint32_t n = last < kImageHeight - 2 ? last * kImageWidth + kImageWidth - 1 : kLastN;

  blurV = Source8At<kBase + 1>(n);
  blurBefore =
      Source8At<kBase + 2>(n) + Source8At<kBase - 1>(n) + Source8At<kBase + 320>(n) + Source8At<kBase - 319>(n);
  for (;;) {
    // The steps of the row of p, down to its first pixel (or to offset 321).
    uint32_t stop = n - n % kImageWidth;
    if (stop == 0) stop = 1;
    BlurSteps(n, stop);
    if (stop == 1) return;
    if (stop + kBase <= low && BlankRow(target, static_cast<uint16_t>((stop + kBase) / kImageWidth))) return;
    n = stop - 1;
  }
}
