#pragma once

// Runs the graphics kit over fixed inputs into GFXCHECK.OUT (see gfxcheck.cpp).
extern "C" void GfxCheckMain();  // a program entry: C linkage
