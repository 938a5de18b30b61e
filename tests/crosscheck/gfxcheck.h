#pragma once

// Runs the graphics kit over fixed inputs into GFXCHECK.OUT (see gfxcheck.cpp).
void GfxCheckMain();
