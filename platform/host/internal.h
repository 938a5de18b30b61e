// Links between the parts of the simulated PC that tests do not call.
#pragma once

#include <stdint.h>

#include <string>

namespace host::internal {

// Power-on state of each part (Reset calls them in turn).
void ResetMemory();
void ResetVideo();
void ResetConsole();
void ResetKeyboard();
void ResetHeap();
void ResetFiles();

// A program starts (RunProgram) or ends.
void ConsoleProgramStart();
void KeyboardProgramStart();
void KeyboardProgramEnd();
void HeapProgramStart();
void FilesProgramStart();
size_t FilesProgramEnd();  // closes what is still open, returns how many

// The video BIOS set text mode 03h: blank screen in 07h, cursor home.
void ConsoleTextModeSet();

// Something other than a port access happened between two reads of the
// input status register (a DOS call).
void StatusPollInterrupted();

// A DOS service call begins: with break checking on, a break ends the
// program here (ProgramExit with byBreak).
void DosBreakCheck();

// Walks the memory control block chain; empty when it is intact.
std::string HeapChainProblem();

// The low `digits` hex digits of `value`, upper case, for the simulator's
// messages (segments, AX, mode numbers).
std::string Hex(unsigned value, int digits);

}  // namespace host::internal
