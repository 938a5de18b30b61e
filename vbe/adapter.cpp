#include "vbe/adapter.h"

namespace {
constexpr uint16_t kDisplayCombination = 0x1A00;
constexpr uint8_t kFunctionKnown = 0x1A;  // AL after 1A00h on a VGA BIOS
}  // namespace

void BiosSetMode(uint8_t mode) { VideoCall(mode, 0, 0, 0, 0); }  // AH = 00h

bool VgaPresent() { return static_cast<uint8_t>(VideoCall(kDisplayCombination, 0, 0, 0, 0)) == kFunctionKnown; }

uint16_t VbeControllerInfo(Segment block) { return VideoCall(kVbeControllerInfo, 0, 0, 0, block); }

uint16_t VbeModeInfo(uint16_t mode, Segment block) { return VideoCall(kVbeModeInfo, 0, mode, 0, block); }

uint16_t VbeSetMode(uint16_t mode) { return VideoCall(kVbeSetMode, mode, 0, 0, 0); }

void VbeSetWindow(uint16_t position) { VideoCall(kVbeWindow, 0, 0, position, 0); }  // BX = 0: set window A
