/*
 * Turns a text-art font into the 320 x 32 glyph sheet, packs that as a PCX file, and draws text
 * from the sheet into a screen buffer. ParseFont checks the form of the text and yields glyphs as
 * row bit masks; BuildSheet places them by the character map and rejects collisions and gaps;
 * EncodePcx adds header, runs and palette. BuildSheet and DrawText both go through CellOf and
 * SheetOffset, so a glyph is written exactly where it is later read. Errors are thrown as
 * exceptions whose text names the glyph or source line concerned.
 */
#include "vcfg.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace vcfg {
namespace {

// Names a code for messages as character and hex, such as 'A' 41h; blanks, control codes and codes
// from 7Fh on get the hex alone.
std::string Describe(unsigned char code) {
  std::ostringstream s;
  if (code > 0x20 && code < 0x7F) s << '\'' << static_cast<char>(code) << "' ";
  static const char* hex = "0123456789ABCDEF";
  s << hex[code >> 4] << hex[code & 15] << 'h';
  return s.str();
}

[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
  std::ostringstream s;
  s << source << ':' << line << ": " << what;
  throw std::runtime_error(s.str());
}

// std::getline can leave the carriage return of a DOS line end in place, which would make an art
// row nine characters long and have it rejected.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// "char X" with X one printable character, or "char 0xNN".
std::optional<unsigned char> ParseLabel(const std::string& line) {
  const std::string prefix = "char ";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  std::string arg = line.substr(prefix.size());
  // The lower bound also keeps out bytes from 80h on where char is signed, since they are negative
  // there.
  if (arg.size() == 1 && arg[0] > 0x20 && arg[0] < 0x7F) return static_cast<unsigned char>(arg[0]);
  // Exactly two hex digits, so the value fits a byte: 0x4B gives 4 * 16 + 11 = 75.
  if (arg.size() == 4 && arg[0] == '0' && (arg[1] == 'x' || arg[1] == 'X')) {
    unsigned value = 0;
    for (char c : arg.substr(2)) {
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<unsigned char>(value);
  }
  return std::nullopt;
}

}  // namespace

// The pointer refers into glyphs and holds only until that vector is changed.
const Glyph* Font::Find(unsigned char code) const {
  for (const Glyph& g : glyphs)
    if (g.code == code) return &g;
  return nullptr;
}

Font ParseFont(std::istream& in, const std::string& source) {
  Font font;
  std::string raw;
  int lineNo = 0;
  // Doubles as the parser's state: while set, the next line must be an art row, so blank lines and
  // comments are refused inside a glyph. It stays valid because glyphs grows only when no glyph is
  // open.
  Glyph* open = nullptr;  // glyph whose art rows are being read
  int rowsRead = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = TrimRight(raw);
    if (open) {
      if (line.size() != kGlyphColumns || line.find_first_not_of(".#") != std::string::npos)
        Fail(source, lineNo, "glyph " + Describe(open->code) + ": art row must be 8 characters of '.' and '#'");
      // The leftmost column goes to bit 0, so "...##..." becomes 18h.
      std::uint8_t bits = 0;
      for (int j = 1; j <= kGlyphColumns; ++j)
        if (line[j - 1] == '#') bits |= static_cast<std::uint8_t>(1u << (j - 1));
      open->rows[rowsRead++] = bits;
      if (rowsRead == kGlyphRows) open = nullptr;
      continue;
    }
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    std::optional<unsigned char> code = ParseLabel(line);
    if (!code) Fail(source, lineNo, "expected 'char X' or 'char 0xNN', got '" + line + "'");
    // Tests the code and not the label's spelling, so 0x61 is refused just like a.
    if (*code >= 'a' && *code <= 'z')
      Fail(source, lineNo,
           "lower case is drawn with the upper-case glyph; label it " +
               std::string(1, static_cast<char>(UpperCase(*code))));
    if (const Glyph* dup = font.Find(*code))
      Fail(source, lineNo, "glyph " + Describe(*code) + " already defined at line " + std::to_string(dup->line));
    font.glyphs.push_back(Glyph{*code, {}, lineNo});
    open = &font.glyphs.back();
    rowsRead = 0;
  }
  // The input ended in the middle of a glyph.
  if (open)
    Fail(source, lineNo, "glyph " + Describe(open->code) + " has only " + std::to_string(rowsRead) + " of 9 art rows");
  return font;
}

Font LoadFont(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  return ParseFont(in, path);
}

// Folds lower case first, so a and A share a cell. The leading :: picks the global function;
// without it the call would find this one and recurse.
std::optional<Cell> CellOf(unsigned char code) {
  code = UpperCase(code);
  if (!HasCell(code)) return std::nullopt;
  return ::CellOf(code);
}

// Leaves out the colon, which the map reads from the cell of 0; BuildSheet would refuse a glyph
// for both.
std::string_view RequiredCharacters() {
  return "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
         "1234567890"
         "[\\]^_`"
         ";<=>?@"
         "()*+,-./";
}

std::vector<std::uint8_t> BuildSheet(const Font& font) {
  constexpr long kSize = static_cast<long>(kScreenWidth) * kSheetHeight;
  std::vector<std::uint8_t> sheet(kSize, 0);
  // Ownership covers the whole box, blank pixels included, so two boxes that overlap are caught
  // even where neither has ink.
  std::vector<int> owner(kSize, -1);  // index of the glyph whose box holds the byte

  for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
    const Glyph& g = font.glyphs[i];
    std::optional<Cell> cell = CellOf(g.code);
    if (!cell)
      throw std::runtime_error("glyph " + Describe(g.code) + " (line " + std::to_string(g.line) +
                               ") has no cell of its own in the character map");
    for (int j = 1; j <= kGlyphColumns; ++j) {
      for (int k = 1; k <= kGlyphRows; ++k) {
        long off = SheetOffset(*cell, j, k);
        if (off < 0 || off >= kSize)
          throw std::runtime_error("glyph " + Describe(g.code) + " is read from outside sheet rows 0..31");
        if (owner[off] >= 0) {
          const Glyph& other = font.glyphs[owner[off]];
          std::string where =
              "column " + std::to_string(off % kScreenWidth) + ", row " + std::to_string(off / kScreenWidth);
          // Separates two codes that share one cell, such as : and 0, from different cells whose
          // boxes merely touch the same pixels, such as ! and 0. The other glyph passed the cell
          // test in an earlier round, so its cell exists.
          if (CellOf(other.code)->cx == cell->cx && CellOf(other.code)->cy == cell->cy)
            throw std::runtime_error("glyphs " + Describe(other.code) + " and " + Describe(g.code) +
                                     " are read from the same cell; keep only one");
          throw std::runtime_error("boxes of " + Describe(other.code) + " and " + Describe(g.code) +
                                   " overlap at sheet " + where);
        }
        owner[off] = static_cast<int>(i);
        if (g.Ink(j, k)) sheet[off] = kInk;
      }
    }
  }

  // Collects the missing characters so that one message lists them together. Glyphs beyond the
  // required set are accepted if their boxes are free.
  std::string missing;
  for (char c : RequiredCharacters())
    if (!font.Find(static_cast<unsigned char>(c))) missing += c;
  if (!missing.empty()) throw std::runtime_error("font lacks glyphs for: " + missing);
  return sheet;
}

Palette SheetPalette() {
  // The 16 standard VGA colours; ink 15 is white.  The rest stays black.
  static constexpr std::uint8_t kVga16[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  Palette p{};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[i * 3 + c] = kVga16[i][c];
  return p;
}

std::vector<std::uint8_t> EncodePcx(std::span<const std::uint8_t> pixels, int width, int height,
                                    const Palette& palette) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height)
    throw std::invalid_argument("EncodePcx: pixel count does not match width x height");
  if (width > 0xFFFE) throw std::invalid_argument("EncodePcx: line too long");

  std::vector<std::uint8_t> out(kPcxHeaderBytes, 0);
  PcxWriteHeader(out.data(), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  std::copy_n(palette.begin(), 48, out.begin() + 16);  // 16-colour header palette
  // Worst case for a line: a pixel value of C0h or more needs a run of one, two bytes for one
  // pixel.
  std::vector<std::uint8_t> line(2 * static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    // Encoding line by line keeps runs from crossing a line end. A line of 100 pixels of value 7
    // becomes FFh 07h E5h 07h, runs of 63 and 37.
    const std::uint32_t n = PcxEncode(pixels.data() + static_cast<std::size_t>(y) * width, width, line.data());
    out.insert(out.end(), line.begin(), line.begin() + n);
  }
  // The marker and the 768 palette bytes must come last, since readers look for them at a fixed
  // distance from the end of the file.
  out.push_back(kPcxPaletteMarker);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

std::vector<std::uint8_t> MakeVcfg(const Font& font) {
  std::vector<std::uint8_t> sheet = BuildSheet(font);
  return EncodePcx(sheet, kScreenWidth, kSheetHeight, SheetPalette());
}

void DrawText(std::string_view text, int x, int y, std::span<const std::uint8_t> sheet, Screen& target,
              std::uint8_t colour, bool inverse) {
  // The cell last used. A code without its own cell repeats it, and draws nothing if no cell has
  // been set yet; a blank leaves it unchanged.
  std::optional<Cell> inForce;
  int pen = x;
  for (char ch : text) {
    auto code = static_cast<unsigned char>(ch);
    if (UpperCase(code) != 0x20) {
      if (std::optional<Cell> own = CellOf(code)) inForce = own;
      if (inForce) {
        for (int j = 1; j <= kGlyphColumns; ++j) {
          for (int k = 1; k <= kGlyphRows; ++k) {
            long off = SheetOffset(*inForce, j, k);
            bool ink = off >= 0 && off < static_cast<long>(sheet.size()) && sheet[off] != 0;
            // Normal text paints the inked pixels, inverse text the blank ones of the box; the
            // others keep what target held.
            if (ink == inverse) continue;
            // Columns and rows count from 1, so text at (10, 20) starts at pixel (11, 21).
            int px = pen + j, py = y + k;
            if (py >= 0 && py <= kGlyphLastRow && px >= 0 && px <= kGlyphLastColumn)
              target[py * kScreenWidth + px] = colour;
          }
        }
      }
    }
    // Blanks and codes that drew nothing advance the pen as well.
    pen += kPenAdvance;
  }
}

Palette MenuPalette() {
  Palette p{};
  // Widens 6 bits to 8 by repeating the top bits, so 63 becomes 255 and 0 stays 0.
  auto scale = [](int v6) { return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4)); };
  // Two ramps from black to white: red leads in 1..127 and blue in 129..255, while entries 0 and
  // 128 stay black. The leading component averages a sine curve with the straight line h. For
  // entry 200, i = 72 gives s = 49, h = 36 and tint = 42, stored as 146, 146, 170.
  for (int base : {0, 128}) {
    for (int i = 1; i <= 127; ++i) {
      int s = static_cast<int>(std::lround(63.0 * std::sin(i * std::numbers::pi / 255.0)));
      int h = i / 2;
      int tint = (h + s) / 2;
      int r = base == 0 ? tint : h, b = base == 0 ? h : tint;
      p[(base + i) * 3 + 0] = scale(r);
      p[(base + i) * 3 + 1] = scale(h);
      p[(base + i) * 3 + 2] = scale(b);
    }
  }
  return p;
}

}  // namespace vcfg
