// Reading the previewer's frames back: 8-bit indexed 320x200 PNGs.
#pragma once

#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Decodes an indexed PNG through libpng into palette indices and colours that tests compare with
// ==, and gives each test a scratch directory tied to an object's lifetime. A reader call either
// passes the header checks and fills the frame, or returns false.
struct Rgb8 {
  uint8_t r, g, b;
  bool operator==(const Rgb8&) const = default;
};
// GoogleTest calls this for failure messages; int{} makes the channels print as numbers, not
// characters.
inline void PrintTo(const Rgb8& c, std::ostream* os) {
  *os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

struct PngFrame {
  std::vector<uint8_t> pixels;  // 320 x 200 palette indices
  std::vector<Rgb8> palette;
};

// False when the file is not an 8-bit palette PNG of 320x200.
inline bool ReadPngFrame(const std::string& path, PngFrame& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports a fatal error by jumping back here, so a corrupt file ends in this cleanup. A
  // null info is tested first, which also keeps png_jmpbuf off a null png.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  bool ok = png_get_image_width(png, info) == 320 && png_get_image_height(png, info) == 200 &&
            png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  png_colorp colours = nullptr;
  int n = 0;
  ok = ok && png_get_PLTE(png, info, &colours, &n) != 0;
  if (ok) {
    // Until here out is untouched; an error in a later row returns false with out partly filled.
    out.palette.clear();
    for (int i = 0; i < n; ++i) out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    out.pixels.assign(320 * 200, 0);
    // One byte per pixel: row 199 starts at 63680 and ends at 64000.
    for (int y = 0; y < 200; ++y) png_read_row(png, out.pixels.data() + 320 * y, nullptr);
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return ok;
}

// A fresh directory under the system's temporary one, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pcsim-test-XXXXXX").string();
    // mkdtemp rewrites the X's in place; on failure path stays empty and the destructor removes
    // nothing.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  // A copy's destructor would delete the directory while the other object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};
