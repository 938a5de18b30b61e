// The main routine of vbedetect: what the VBE controller reports, as text.
#pragma once

// A program entry: C linkage, so that the DOS link names it plainly.
extern "C" void DetectMain();
