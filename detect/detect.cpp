#include "detect/detect.h"

#include "gfx/screen.h"
#include "lib/text.h"
#include "platform.h"
#include "vbe/vbe.h"

namespace {

void Write(TextView s) { ConWrite(s.chars, s.length); }

void WriteNumberLine(TextView label, uint32_t value, TextView unit) {
  Text t;
  TextClear(t);
  TextAppend(t, label);
  TextAppendUnsigned(t, value);
  TextAppend(t, unit);
  Write(View(t));
  ConLine();
}

}  // namespace

void DetectMain() {
  ConClear();
  Write(Literal("Vorthallimenzex <- Vesa Quonfrel                                           v1.32"));
  ConLine();
  AllocScratch();
  QueryAdapter();
  Write(Literal("VESA STRING    : "));
  ConWrite(adapterInfo.signature, adapterInfo.signatureLength);
  ConLine();
  WriteNumberLine(Literal("VESA VERSION   : "), adapterInfo.version, Literal(""));
  WriteNumberLine(Literal("VIDEO MEMORY   : "), static_cast<uint32_t>(adapterInfo.memoryMb), Literal("Mb"));
  WriteNumberLine(Literal("VIDEO OEM VER  : "), adapterInfo.oemRevision, Literal(""));
  FreeScratch();
  ExitProgram(0);
}
