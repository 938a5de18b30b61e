// The picture loader: a 320-pixel-wide 8-bit PCX with a 256-colour palette
// trailer, streamed through one 10,000-byte buffer and decoded straight into
// an image.
#pragma once

#include "gfx/palette.h"
#include "platform.h"

constexpr uint16_t kChunkBytes = 10000;

// The palette of the last picture loaded, on the DAC's 6-bit scale.
extern Palette loadedPalette;

// True iff the name is not empty and the file opens for reading; nothing is
// read, the file is closed again and no error is left pending.
bool FileExists(const char* name);

// Decodes the pixel data of the picture into `target` from offset 0, and its
// palette into loadedPalette.  Returns at once when the file does not exist;
// any later failure ends the program with a run-time error report.
void LoadPicture(const char* name, Segment target);
