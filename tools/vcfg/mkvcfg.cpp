// mkvcfg: writes modesetup's glyph sheet VCFG.DAT from the text-art font.
//
//   mkvcfg FONT.TXT [-o VCFG.DAT] [--sheet-png FILE] [--sample-png FILE] [--scale N]
//
// -o            the PCX picture modesetup loads (320 x 32, 8 bit, RLE)
// --sheet-png   the sheet drawn large, glyph boxes shaded, a faint pixel grid
// --sample-png  menu texts drawn with the font's own rules: a mock-up of the
//               mode menu, the intro line with its glow, and a type sampler
// --scale N     pixel size of both PNGs (default 4 for the sheet, 3 for samples)

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "vcfg.h"

namespace {

using vcfg::kScreenWidth;

struct Rgb {
  std::uint8_t r, g, b;
};

// Canvas of packed 8-bit RGB rows that starts out black. Set indexes the buffer directly, so
// callers must size the image to hold whatever they draw.
class Image {
 public:
  Image(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 3, 0) {}
  int Width() const { return w_; }
  int Height() const { return h_; }
  void Set(int x, int y, Rgb c) {
    std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
  void Block(int x, int y, int size, Rgb c) {
    for (int dy = 0; dy < size; ++dy)
      for (int dx = 0; dx < size; ++dx) Set(x + dx, y + dy, c);
  }
  // Uses libpng's simplified API; the row stride of 0 tells it that rows follow each other without
  // padding. A failed write is thrown with libpng's own message and ends up in main's handler.
  void WritePng(const std::string& path) const {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w_);
    img.height = static_cast<png_uint_32>(h_);
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, path.c_str(), 0, px_.data(), 0, nullptr))
      throw std::runtime_error("cannot write " + path + ": " + img.message);
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// The sheet at `scale`: glyph boxes on a blue-grey ground, the rest of the
// sheet darker, every pixel framed by a faint grid line.
void WriteSheetPng(const vcfg::Font& font, const std::vector<std::uint8_t>& sheet, int scale, const std::string& path) {
  const int rows = vcfg::kSheetHeight;
  // Marks the sheet bytes inside a glyph box, inked or not, so that boxes can be shaded. The cell
  // is dereferenced without a test because main runs BuildSheet first, which throws for a glyph
  // that has none.
  std::vector<bool> inBox(sheet.size(), false);
  for (const vcfg::Glyph& g : font.glyphs)
    for (int j = 1; j <= kGlyphColumns; ++j)
      for (int k = 1; k <= kGlyphRows; ++k) inBox[vcfg::SheetOffset(*vcfg::CellOf(g.code), j, k)] = true;

  // The extra pixel closes the grid at the right and bottom edges: at scale 4 the image is 1281 x
  // 129.
  Image img(kScreenWidth * scale + 1, rows * scale + 1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      std::size_t off = static_cast<std::size_t>(y) * kScreenWidth + x;
      Rgb ground = inBox[off] ? Rgb{46, 52, 72} : Rgb{18, 18, 20};
      Rgb grid = inBox[off] ? Rgb{62, 68, 90} : Rgb{30, 30, 34};
      Rgb fill = sheet[off] ? Rgb{245, 245, 235} : ground;
      // The block is one pixel larger than the step, so its right and bottom lines are shared with
      // neighbours that are drawn later and repaint them. At scale 4 a 5x5 grid square gets a 3x3
      // fill; at scale 1 or 2 the fill covers the whole step and hides the inner lines.
      img.Block(x * scale, y * scale, scale + 1, grid);
      if (scale > 2)
        img.Block(x * scale + 1, y * scale + 1, scale - 1, fill);
      else
        img.Block(x * scale, y * scale, scale, fill);
    }
  }
  img.WritePng(path);
}

// The lopsided in-place blur the intro screen uses for its glow.
void Blur(vcfg::Screen& s) {
  // Going downwards in place, the neighbours after p are already blurred while those before it are
  // still original, so changing the direction changes the glow. The first step reads s[64000],
  // hence the spare byte DrawIntro adds. Eight bytes sum to at most 2040, which shifts down to
  // 255.
  for (long p = 63680; p > 320; --p) {
    unsigned sum = s[p - 1] + s[p + 1] + s[p + 320] + s[p - 320] + s[p + 2] + s[p + 319] + s[p - 319] + s[p - 2];
    s[p] = static_cast<std::uint8_t>(sum >> 3);
  }
}

void DrawMenuMockup(const std::vector<std::uint8_t>& sheet, vcfg::Screen& work) {
  using vcfg::DrawText;
  const char* modes[] = {"320x200x8bit",   "640x400x8bit",   "640x480x8bit",  "800x600x8bit",  "1024x768x8bit",
                         "1280x1024x8bit", "320x200x15bit",  "320x200x16bit", "640x480x15bit", "640x480x16bit",
                         "800x600x16bit",  "1024x768x16bit", "640x480x24bit", "640x480x32bit"};
  const int count = sizeof modes / sizeof *modes;
  const int selected = 6;
  DrawText("^   Vorthallimenzex  ZIRN Engine Setup V2   ^", 5, 0, sheet, work, 127);
  DrawText("        press right 4 emulated modes        ", 5, 9, sheet, work, 215);
  // Thirteen rows with the selected mode fixed in the middle one, r = 6. With selected = 6 the
  // rows show modes 0 to 12; the bounds test leaves rows blank when the selection is nearer an end
  // of the list.
  for (int r = 0; r <= 12; ++r) {
    int i = selected - 6 + r;
    if (i < 0 || i >= count) continue;
    std::string text = modes[i];
    int n = static_cast<int>(text.size());
    // Centres the text at 7 pixels a character: 13 characters give x = 160 - 45 = 115. The last
    // row starts at y = 168 and so stays above the footer at 180.
    int x = 160 - (7 * n) / 2, y = 24 + 12 * r;
    // Colour falls by 12 for each row away from the selection, from 127 to 55 at distance 6, which
    // keeps it within the first ramp of MenuPalette.
    int distance = std::abs(i - selected);
    if (distance == 0)
      DrawText(text, x, y, sheet, work, 127, true);
    else
      DrawText(text, x, y, sheet, work, static_cast<std::uint8_t>(127 - 12 * distance));
  }
  DrawText("VESA 2", 0, 180, sheet, work, 200);
  std::string mem = "4Mb ram";
  // Right-aligned: seven characters start at 317 - 49 = 268.
  DrawText(mem, 317 - 7 * static_cast<int>(mem.size()), 180, sheet, work, 200);
}

// Draws the text twice at the same place: the blur smears the first copy into a glow, and the
// second puts sharp strokes on top. DrawText leaves pixels without ink alone, so the glow survives
// around them.
void DrawIntro(const std::vector<std::uint8_t>& sheet, vcfg::Screen& work) {
  const char* text = "Initializing     Pleaze Chill";
  vcfg::DrawText(text, 63, 90, sheet, work, 127);
  work.push_back(0);  // the blur reads one byte past the image
  Blur(work);
  work.pop_back();
  vcfg::DrawText(text, 63, 90, sheet, work, 127);
}

void DrawSampler(const std::vector<std::uint8_t>& sheet, vcfg::Screen& work) {
  const char* lines[] = {
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",      "1234567890  ;<=>?@  ()*+,-./",   "[\\]^_`  :  a-z = A-Z",
      "The quick brown fox jumps over",  "the lazy dog.  Sphinx of black", "quartz, judge my vow?",
      "VESA 2   VESA 513   16Mb ram",    "1024x768x16bit  512x384x16bit",  "(C) 1997  [ZIRN]  <OK>  A+B=C",
      "ZIRN.ORG/SETUP_V2  @ 1*2 <= 3/4",
  };
  int y = 2;
  for (const char* line : lines) {
    vcfg::DrawText(line, 4, y, sheet, work, 127);
    y += 12;
  }
  // Ten lines of 12 rows have moved y from 2 to 122, so the inverse samples start at 124 and 138
  // and end at row 147, inside the 160 rows that WriteSamplePng shows.
  vcfg::DrawText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4, y + 2, sheet, work, 127, true);
  vcfg::DrawText("640x480x8bit", 4, y + 16, sheet, work, 127, true);
  vcfg::DrawText("0123456789.,-/", 100, y + 16, sheet, work, 127, true);
}

void WriteSamplePng(const std::vector<std::uint8_t>& sheet, int scale, const std::string& path) {
  const vcfg::Palette pal = vcfg::MenuPalette();
  struct Panel {
    vcfg::Screen screen;
    int top, rows;
  };
  std::vector<Panel> panels;

  vcfg::Screen menu(64000, 0);
  DrawMenuMockup(sheet, menu);
  panels.push_back({menu, 0, 200});
  vcfg::Screen intro(64000, 0);
  DrawIntro(sheet, intro);
  // Text drawn at y = 90 has its ink in rows 91 to 99; rows 82 to 105 leave space for the glow
  // around it.
  panels.push_back({intro, 82, 24});
  vcfg::Screen sampler(64000, 0);
  DrawSampler(sheet, sampler);
  panels.push_back({sampler, 0, 160});

  const int gap = 4;  // grey bar between panels, in screen pixels
  int total = 0;
  for (const Panel& p : panels) total += p.rows + gap;
  // A gap was counted after each panel, but none follows the last: 200 + 24 + 160 + 2 * 4 = 392
  // rows.
  total -= gap;
  Image img(kScreenWidth * scale, total * scale);
  int at = 0;
  for (const Panel& p : panels) {
    for (int y = 0; y < p.rows; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        std::uint8_t v = p.screen[(p.top + y) * kScreenWidth + x];
        img.Block(x * scale, (at + y) * scale, scale, Rgb{pal[v * 3], pal[v * 3 + 1], pal[v * 3 + 2]});
      }
    at += p.rows;
    if (at < total)
      for (int y = 0; y < gap; ++y)
        for (int x = 0; x < kScreenWidth; ++x) img.Block(x * scale, (at + y) * scale, scale, Rgb{60, 60, 60});
    at += gap;
  }
  img.WritePng(path);
}

// Returns exit status 2 for a bad command line; main returns 1 when the work itself fails.
int Usage() {
  std::cerr << "usage: mkvcfg FONT.TXT [-o VCFG.DAT] [--sheet-png FILE] [--sample-png FILE] "
               "[--scale N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fontPath, outPath, sheetPng, samplePng;
  int scale = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so the loop does not read it again
    // as an option or font path.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    // Catches both a missing value and the exception std::stoi throws for a --scale that is not a
    // number.
    try {
      if (a == "-o")
        outPath = value();
      else if (a == "--sheet-png")
        sheetPng = value();
      else if (a == "--sample-png")
        samplePng = value();
      else if (a == "--scale")
        scale = std::stoi(value());
      else if (!a.empty() && a[0] == '-')
        return Usage();
      else if (fontPath.empty())
        fontPath = a;
      else
        return Usage();
    } catch (const std::exception& e) {
      std::cerr << "mkvcfg: " << e.what() << '\n';
      return Usage();
    }
  }
  // At least one output must be asked for. Scale 0 is accepted and means that each PNG uses its
  // own default.
  if (fontPath.empty() || (outPath.empty() && sheetPng.empty() && samplePng.empty()) || scale < 0 || scale > 16)
    return Usage();

  try {
    vcfg::Font font = vcfg::LoadFont(fontPath);
    // Built even when no PNG is wanted, so a font with a bad or missing glyph stops here before
    // any output file is touched.
    std::vector<std::uint8_t> sheet = vcfg::BuildSheet(font);
    if (!outPath.empty()) {
      std::vector<std::uint8_t> pcx = vcfg::MakeVcfg(font);
      std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
      // Flushing pushes buffered bytes out while an error can still be reported; a stream that
      // failed to open is caught here too.
      if (!out.flush()) throw std::runtime_error("cannot write " + outPath);
    }
    if (!sheetPng.empty()) WriteSheetPng(font, sheet, scale ? scale : 4, sheetPng);
    if (!samplePng.empty()) WriteSamplePng(sheet, scale ? scale : 3, samplePng);
  } catch (const std::exception& e) {
    std::cerr << "mkvcfg: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
