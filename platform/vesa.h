// The VESA BIOS Extension as the programs, the simulated BIOS, the capture
// tool and the tests know it: the two information blocks the BIOS writes at
// ES:DI, the function numbers, the status, the mode attribute bits, and the
// card capture file that VBEDUMP.COM writes and the simulator replays.
// The machine's interface, the same on both targets: named here once, in
// the platform layer.
//
// The blocks are described as packed structures for their offsets and
// sizes (checked below); the modules read them in place in a heap slot
// through the held source segment, the offset a constant from offsetof, so
// each field read is one instruction.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Functions and status (INT 10h) ----------------------------------------

constexpr uint16_t kVbeControllerInfo = 0x4F00;  // ES:DI = the controller block
constexpr uint16_t kVbeModeInfo = 0x4F01;        // CX = mode, ES:DI = its mode block
constexpr uint16_t kVbeSetMode = 0x4F02;         // BX = mode | kVbeLinearBit (| kVbeKeepMemoryBit)
constexpr uint16_t kVbeWindow = 0x4F05;          // BH = 00h set (01h get), BL = window, DX = position
constexpr uint16_t kVbeLinearBit = 0x4000;       // 4F02h: the mode with its linear frame buffer
constexpr uint16_t kVbeKeepMemoryBit = 0x8000;   // 4F02h: video memory not cleared
constexpr uint16_t kVbeOk = 0x004F;              // AL = 4Fh (supported), AH = 00h (success)
constexpr uint16_t kVbeFailed = 0x014F;          // AL = 4Fh, AH = 01h (the call failed)

// The mode numbers the programs probe and a capture records: 0 to this.
constexpr uint16_t kLastProbedMode = 1024;

// ---- Controller information block (4F00h), 512 bytes -----------------------

struct __attribute__((packed)) VbeControllerBlock {
  char signature[4];       //   0  "VESA"
  uint16_t version;        //   4  BCD: minor at 4, major at 5 (0200h = VBE 2.0)
  uint32_t oemString;      //   6  far pointer
  uint32_t capabilities;   //  10
  uint32_t modeList;       //  14  far pointer to the mode numbers, FFFFh-ended
  uint16_t memoryBlocks;   //  18  video memory in 64 KiB blocks
  uint16_t oemRevision;    //  20  BCD OEM software revision (VBE 2.0)
  uint32_t oemVendor;      //  22  far pointer
  uint32_t oemProduct;     //  26  far pointer
  uint32_t oemProductRev;  //  30  far pointer
  uint8_t reserved[222];   //  34
  uint8_t oemData[256];    // 256
};
static_assert(offsetof(VbeControllerBlock, signature) == 0);
static_assert(offsetof(VbeControllerBlock, version) == 4);
static_assert(offsetof(VbeControllerBlock, modeList) == 14);
static_assert(offsetof(VbeControllerBlock, memoryBlocks) == 18);
static_assert(offsetof(VbeControllerBlock, oemRevision) == 20);
static_assert(offsetof(VbeControllerBlock, oemData) == 256);
static_assert(sizeof(VbeControllerBlock) == 512);

// ---- Mode information block (4F01h), 256 bytes -----------------------------

struct __attribute__((packed)) VbeModeBlock {
  uint16_t attributes;       //   0  kAttr* bits
  uint8_t windowA;           //   2  window attributes
  uint8_t windowB;           //   3
  uint16_t granularity;      //   4  KiB
  uint16_t windowSize;       //   6  KiB
  uint16_t segmentA;         //   8
  uint16_t segmentB;         //  10
  uint32_t windowFunction;   //  12  far pointer
  uint16_t bytesPerLine;     //  16
  uint16_t width;            //  18  pixels (characters in a text mode)
  uint16_t height;           //  20
  uint8_t charWidth;         //  22
  uint8_t charHeight;        //  23
  uint8_t planes;            //  24
  uint8_t bitsPerPixel;      //  25
  uint8_t banks;             //  26
  uint8_t memoryModel;       //  27  0 text, 3 planar, 4 packed, 6 direct colour
  uint8_t bankSize;          //  28  KiB
  uint8_t imagePages;        //  29
  uint8_t reserved1;         //  30
  uint8_t redSize;           //  31  direct colour fields: size and position
  uint8_t redPosition;       //  32
  uint8_t greenSize;         //  33
  uint8_t greenPosition;     //  34
  uint8_t blueSize;          //  35
  uint8_t bluePosition;      //  36
  uint8_t reservedSize;      //  37
  uint8_t reservedPosition;  //  38
  uint8_t directColourInfo;  //  39
  uint32_t framebuffer;      //  40  physical address of the linear frame buffer
  uint32_t offScreenOffset;  //  44
  uint16_t offScreenKiB;     //  48
  // VBE 3.0: the layout of the mode with its linear frame buffer (the
  // fields above then describe the banked one).
  uint16_t linBytesPerLine;     //  50
  uint8_t bankedPages;          //  52
  uint8_t linearPages;          //  53
  uint8_t linRedSize;           //  54  as redSize .. reservedPosition
  uint8_t linRedPosition;       //  55
  uint8_t linGreenSize;         //  56
  uint8_t linGreenPosition;     //  57
  uint8_t linBlueSize;          //  58
  uint8_t linBluePosition;      //  59
  uint8_t linReservedSize;      //  60
  uint8_t linReservedPosition;  //  61
  uint32_t maxPixelClock;       //  62
  uint8_t reserved2[190];       //  66
};
static_assert(offsetof(VbeModeBlock, attributes) == 0);
static_assert(offsetof(VbeModeBlock, bytesPerLine) == 16);
static_assert(offsetof(VbeModeBlock, width) == 18);
static_assert(offsetof(VbeModeBlock, height) == 20);
static_assert(offsetof(VbeModeBlock, bitsPerPixel) == 25);
static_assert(offsetof(VbeModeBlock, memoryModel) == 27);
static_assert(offsetof(VbeModeBlock, redSize) == 31);
static_assert(offsetof(VbeModeBlock, framebuffer) == 40);
static_assert(offsetof(VbeModeBlock, linBytesPerLine) == 50);
static_assert(offsetof(VbeModeBlock, linRedSize) == 54);
static_assert(offsetof(VbeModeBlock, maxPixelClock) == 62);
static_assert(sizeof(VbeModeBlock) == 256);

// Mode attribute bits.
constexpr uint16_t kAttrSupported = 0x01;  // the mode works with this card and monitor
constexpr uint16_t kAttrOptional = 0x02;   // the fields from offset 18 on are given
constexpr uint16_t kAttrColour = 0x08;
constexpr uint16_t kAttrGraphics = 0x10;
constexpr uint16_t kAttrLinear = 0x80;  // a linear frame buffer
constexpr uint16_t kAttrUsable = kAttrSupported | kAttrOptional | kAttrColour | kAttrGraphics | kAttrLinear;  // 9Bh

// Window attribute bits (windowA, windowB).
constexpr uint8_t kWindowExists = 0x01;
constexpr uint8_t kWindowReadable = 0x02;
constexpr uint8_t kWindowWritable = 0x04;

// ---- Card capture file ("VBECAP.BIN", tests/fixtures/captures/*.vbecap) ---
//
//   kCaptureMagic                        8 bytes
//   AX after 4F00h                       uint16 little-endian
//   flag                                 uint8: 1 = the BIOS wrote the block, 0 = it left it alone
//   [controller block]                   512 bytes when flag is 1
//   then for each mode number 0..kLastProbedMode, in order:
//     AX after 4F01h, flag, [mode block: 256 bytes when flag is 1]

constexpr char kCaptureMagic[8] = {'V', 'B', 'E', 'C', 'A', 'P', '1', '\0'};
constexpr uint16_t kCaptureAnswerBytes = 3;  // AX and flag
// The longest capture: every answer with its block.
constexpr uint32_t kCaptureMaxBytes = sizeof kCaptureMagic + kCaptureAnswerBytes + sizeof(VbeControllerBlock) +
                                      (kLastProbedMode + 1u) * (kCaptureAnswerBytes + sizeof(VbeModeBlock));
