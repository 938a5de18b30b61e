/*
 * Prints what the display adapter reports as labelled console lines, then ends the program. One
 * query comes first, and the lines then pair fixed-width labels with fields of adapterInfo. The
 * scratch block is held from before the query until the last line is out.
 */
#include "detect/detect.h"

#include "gfx/slots.h"
#include "lib/text.h"
#include "platform.h"
#include "vbe/vbe.h"

namespace {

void Write(TextView s) { ConWrite(s.chars, s.length); }

// The four labels are equally wide, so the values all start in column 18.
constexpr uint8_t kLabelWidth = 17;

// Writes exactly kLabelWidth characters without looking for a terminator, so a shorter label would
// be read past its end.
__attribute__((noinline)) void WriteLabelChars(const char* label) { ConWrite(label, kLabelWidth); }

template <unsigned N>
void WriteLabel(const char (&label)[N]) {
  // N counts the terminating zero: a 17-character label has N = 18.
  static_assert(N - 1 == kLabelWidth, "a label of another width");
  WriteLabelChars(label);
}

void WriteNumber(uint32_t value) {
  Text t;
  TextClear(t);
  TextAppendUnsigned(t, value);
  Write(View(t));
}

}  // namespace

void DetectMain() {
  ConClear();
  Write(Literal("Vorthallimenzex <- Vesa Quonfrel                                           v1.32"));
  ConLine();
  AllocScratch();
  QueryAdapter();
  WriteLabel("VESA STRING    : ");
  ConWrite(adapterInfo.signature, adapterInfo.signatureLength);
  ConLine();
  WriteLabel("VESA VERSION   : ");
  WriteNumber(adapterInfo.version);
  ConLine();
  WriteLabel("VIDEO MEMORY   : ");
  WriteNumber(static_cast<uint32_t>(adapterInfo.memoryMb));
  Write(Literal("Mb"));
  ConLine();
  WriteLabel("VIDEO OEM VER  : ");
  WriteNumber(adapterInfo.oemRevision);
  ConLine();
  FreeScratch();
  ExitProgram(0);
}
