// The console: the 80x25 colour text screen at B800h (character, attribute
// per cell) with its cursor, written the way the BIOS text functions do, or
// standard output redirected to a file.  Besides the screen it keeps the
// lines scrolled off the top, so a test can read everything a run printed.
#include "hostpc.h"
#include "internal.h"

namespace host {

namespace {

constexpr Segment kTextSegment = 0xB800;

struct Console {
  int row = 0, col = 0;
  uint8_t attr = 0x07;
  bool ready = false;  // the attribute has been taken from the screen
  std::vector<std::string> scrolledOff;
  std::string history;
  bool redirected = false;
  std::string output;
};

Console& C() {
  static Console c;
  return c;
}

uint16_t CellOffset(int row, int col) { return static_cast<uint16_t>((row * kColumns + col) * 2); }

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  Poke8(kTextSegment, CellOffset(row, col), ch);
  Poke8(kTextSegment, CellOffset(row, col) + 1, attr);
}

void Blank(uint8_t attr) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) PutCell(r, c, ' ', attr);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string RowText(int row) {
  std::string s(kColumns, ' ');
  for (int c = 0; c < kColumns; ++c) s[c] = static_cast<char>(Peek8(kTextSegment, CellOffset(row, c)));
  return Trimmed(s);
}

// The program's text colours are those at the cursor when it starts.
Console& Ready() {
  Console& c = C();
  if (!c.ready) {
    c.attr = Peek8(kTextSegment, CellOffset(c.row, c.col) + 1);
    c.ready = true;
  }
  return c;
}

void ScrollUp(Console& c) {
  c.scrolledOff.push_back(RowText(0));
  for (int r = 1; r < kRows; ++r)
    for (int col = 0; col < kColumns; ++col)
      PutCell(r - 1, col, Peek8(kTextSegment, CellOffset(r, col)), Peek8(kTextSegment, CellOffset(r, col) + 1));
  for (int col = 0; col < kColumns; ++col) PutCell(kRows - 1, col, ' ', c.attr);
}

// One byte on the screen: CR, LF, BS and BEL act as the BIOS teletype does,
// every other byte is a character in the current attribute.
void Put(Console& c, uint8_t ch) {
  switch (ch) {
    case '\r': c.col = 0; break;
    case '\n': ++c.row; break;
    case '\b':
      if (c.col > 0) --c.col;
      break;
    case '\a': break;  // a beep
    default:
      PutCell(c.row, c.col, ch, c.attr);
      if (++c.col == kColumns) {
        c.col = 0;
        ++c.row;
      }
  }
  if (c.row == kRows) {
    ScrollUp(c);
    c.row = kRows - 1;
  }
}

}  // namespace

Cell ScreenCell(int row, int col) {
  return {Peek8(kTextSegment, CellOffset(row, col)), Peek8(kTextSegment, CellOffset(row, col) + 1)};
}
int CursorRow() { return C().row; }
int CursorColumn() { return C().col; }

void SetCursor(int row, int col) {
  C().row = row;
  C().col = col;
}

void PutText(int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < kColumns; ++i)
    PutCell(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

void SetScreenAttribute(uint8_t attr) {
  Blank(attr);
  C().attr = attr;
}

uint8_t TextAttribute() {
  const Console& c = C();
  return c.ready ? c.attr : ScreenCell(c.row, c.col).attr;
}

std::vector<std::string> Transcript() {
  std::vector<std::string> lines = C().scrolledOff;
  for (int r = 0; r < kRows; ++r) lines.push_back(RowText(r));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string TranscriptText() {
  std::string s;
  for (const std::string& line : Transcript()) s += line + "\n";
  return s;
}

const std::string& ConsoleHistory() { return C().history; }
void SetOutputRedirected(bool on) { C().redirected = on; }
const std::string& RedirectedOutput() { return C().output; }

void internal::ConsoleTextModeSet() {
  Console& c = C();
  Blank(0x07);
  c.row = c.col = 0;
  c.scrolledOff.clear();
}

void internal::ConsoleProgramStart() {
  C().ready = false;
  Ready();
}

void internal::ResetConsole() {
  C() = Console{};
  Blank(0x07);
}

}  // namespace host

void ConClear() {
  host::Console& c = host::Ready();
  host::Blank(c.attr);
  c.row = c.col = 0;
  c.scrolledOff.clear();
}

void ConWrite(const char* chars, uint8_t length) {
  host::Console& c = host::Ready();
  c.history.append(chars, length);
  if (c.redirected) {
    c.output.append(chars, length);
    return;
  }
  for (uint8_t i = 0; i < length; ++i) host::Put(c, static_cast<uint8_t>(chars[i]));
}

void ConLine() {
  host::Console& c = host::Ready();
  c.history += '\n';
  if (c.redirected) {
    c.output += "\r\n";
    return;
  }
  host::Put(c, '\r');
  host::Put(c, '\n');
}

void ConSetBackground(uint8_t colour) {
  host::Console& c = host::Ready();
  c.attr = static_cast<uint8_t>((c.attr & 0x8F) | ((colour & 7) << 4));
}
