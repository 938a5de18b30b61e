/*
 * Runs a DOS program's entry function on the simulated PC and saves what it shows as PNG files.
 * ParseKeyScript, LoadCard and ProgramEntry turn a user's texts into the keys, card and function
 * that Options carries. Run configures the host, installs hooks that write the pictures while the
 * program executes, and collects the results in an Outcome. The first picture error is kept there
 * and ends further writing. The host's settings and modeTable are shared by the whole process, so
 * one Run must finish before the next begins.
 */
#include "pcsim_lib.h"

#include <png.h>
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "detect/detect.h"
#include "modetest/modetest.h"
#include "setup/setup.h"

namespace pcsim {

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr size_t kPixels = kWidth * kHeight;
// 256 colours with three components each.
constexpr size_t kDacBytes = 768;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The bytes of one key token without its repetition, or false.
bool KeyBytes(std::string_view token, std::string& bytes) {
  struct Named {
    const char* name;
    std::string_view bytes;
  };
  static const Named kNamed[] = {
      {"up", host::kKeyUp},
      {"down", host::kKeyDown},
      {"left", host::kKeyLeft},
      {"right", host::kKeyRight},
      {"enter", host::kKeyEnter},
      {"return", host::kKeyEnter},
      {"esc", host::kKeyEsc},
      {"escape", host::kKeyEsc},
      {"space", " "},
      {"tab", "\t"},
      {"backspace", "\b"},
  };
  // Tested before the names, and with its case kept: "A" and "a" are different keys, while "Enter"
  // and "ENTER" are the same one. A lone digit is likewise the character and not a number.
  if (token.size() == 1) {
    bytes = std::string(token);
    return true;
  }
  const std::string lower = Lower(token);
  for (const Named& n : kNamed) {
    if (lower == n.name) {
      bytes = std::string(n.bytes);
      return true;
    }
  }
  // One or two hex digits after 0x, so stoi below can neither throw nor exceed a byte: "0x1B"
  // gives 27.
  if (lower.size() >= 3 && lower.size() <= 4 && lower.starts_with("0x") &&
      std::all_of(lower.begin() + 2, lower.end(),
                  [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    // Built with a length, so that 0x00 becomes one zero byte and not an empty string.
    bytes = std::string(1, static_cast<char>(std::stoi(lower.substr(2), nullptr, 16)));
    return true;
  }
  return false;
}

// Appends the bytes of one token to what the earlier tokens gave. "down*3" splits at the star into
// the key "down" and the count 3, and the key's bytes go in three times.
bool Token(std::string_view token, std::string& bytes, std::string& error) {
  std::string_view key = token;
  unsigned repeat = 1;
  // "*" alone is the character; "x*3" repeats x.
  const size_t star = token.rfind('*');
  // The last star counts, and it needs something on both sides. "**3" is therefore three stars,
  // while "x*" is looked up whole and refused as an unknown key.
  if (star != std::string_view::npos && star > 0 && star + 1 < token.size()) {
    const std::string_view count = token.substr(star + 1);
    // Four digits at most keep stoul in range and limit a token to 9999 repetitions. A count of 0
    // is accepted and adds nothing.
    if (!std::all_of(count.begin(), count.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        count.size() > 4) {
      error = "bad repetition in key '" + std::string(token) + "' (write it as down*3)";
      return false;
    }
    repeat = static_cast<unsigned>(std::stoul(std::string(count)));
    key = token.substr(0, star);
  }
  std::string one;
  if (!KeyBytes(key, one)) {
    error = "unknown key '" + std::string(key) +
            "' (use up, down, left, right, enter, esc, space, tab, backspace, 0xNN or a single character)";
    return false;
  }
  for (unsigned i = 0; i < repeat; ++i) bytes += one;
  return true;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r'; }

// Deletes just the names that Run itself gives out: "frame-0001.png" goes, "frame-1.png" stays.
// The pattern takes more than four digits because %04zu grows past 9999. A directory that does not
// exist yet simply has nothing to delete.
void RemoveOldFrames(const std::string& dir) {
  static const std::regex kFrameName("(frame|picture)-[0-9]{4,}\\.png");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file(ec) && std::regex_match(e.path().filename().string(), kFrameName)) fs::remove(e.path(), ec);
  }
}

// Writes a PNG for every frame it is given, numbered in order.
class Recorder {
 public:
  // Keeps a reference to the outcome, which must outlive the recorder and any hook that calls it.
  Recorder(std::string dir, Outcome& outcome) : dir_(std::move(dir)), outcome_(outcome) {}

  void Shown(const uint8_t* pixels, const uint8_t* dac, bool copy) {
    if (dir_.empty() || !outcome_.frameError.empty()) return;
    char name[32];
    // The number comes from the frames already stored, and a frame is stored only after its file
    // was written, so the sequence has no gaps.
    snprintf(name, sizeof name, "frame-%04zu.png", outcome_.frames.size() + 1);
    const std::string path = (fs::path(dir_) / name).string();
    std::string error;
    std::error_code ec;
    if (outcome_.frames.empty()) {  // made only once there is a frame
      fs::create_directories(dir_, ec);
      if (ec) {
        outcome_.frameError = "cannot make " + dir_ + ": " + ec.message();
        return;
      }
    }
    if (!WriteFramePng(path, pixels, dac, error)) {
      outcome_.frameError = error;
      return;
    }
    outcome_.frames.push_back({path, copy});
    // Kept for frames from the copy hook too, so that a retrace right after a copy finds the same
    // picture and does not write it twice.
    lastPixels_.assign(pixels, pixels + kPixels);
    lastDac_.assign(dac, dac + kDacBytes);
  }

  // At a retrace: a new PNG when the picture on the screen differs from the
  // last one written.  Only mode 13h has a picture to show.
  void Retrace() {
    if (host::VideoMode() != 0x13) return;
    const uint8_t* pixels = host::Screen();
    const uint8_t* dac = host::Dac();
    // The palette counts as part of the picture, so a fade gives new PNGs although the pixels stay
    // the same. The test for empty is needed before the first frame: comparing empty ranges gives
    // true, and that frame would be skipped.
    if (!lastPixels_.empty() && std::equal(lastDac_.begin(), lastDac_.end(), dac) &&
        std::equal(lastPixels_.begin(), lastPixels_.end(), pixels))
      return;
    Shown(pixels, dac, false);
  }

 private:
  std::string dir_;
  Outcome& outcome_;
  std::vector<uint8_t> lastPixels_, lastDac_;
};

}  // namespace

bool ParseKeyScript(std::string_view script, std::string& bytes, std::string& error) {
  // Collected apart and moved out at the end, so a script with a bad token leaves the caller's
  // bytes untouched.
  std::string out;
  size_t i = 0;
  while (i < script.size()) {
    if (IsSeparator(script[i])) {
      ++i;
      continue;
    }
    // Only at the start of a token: "a#b" is one token and an unknown key. The character itself
    // has to be written as 0x23, and a comma, being a separator, as 0x2C.
    if (script[i] == '#') {  // a comment up to the end of the line
      const size_t line = script.find('\n', i);
      i = line == std::string_view::npos ? script.size() : line + 1;
      continue;
    }
    size_t end = i;
    while (end < script.size() && !IsSeparator(script[end])) ++end;
    if (!Token(script.substr(i, end - i), out, error)) return false;
    i = end;
  }
  bytes = std::move(out);
  return true;
}

std::string CaptureNames(const std::string& captureDir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(captureDir, ec))
    if (entry.path().extension() == ".vbecap") names.push_back(entry.path().stem().string());
  // Directory iteration has no defined order; sorting keeps the message the same from run to run.
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return list.empty() ? "the captures in " + captureDir : list;
}

bool CardIsAPath(const std::string& name) {
  if (name.find('/') != std::string::npos || name.ends_with(".vbecap")) return true;
  std::error_code ec;
  const fs::file_status st = fs::status(name, ec);
  // A directory does not count, so a folder that happens to be called "standard" does not hide the
  // card of that name.
  return fs::exists(st) && !fs::is_directory(st);
}

// The order decides what a name means: first a file, then the two built-in cards, then a capture
// in captureDir. On success what describes the card for the run's header; otherwise error is set.
bool LoadCard(const std::string& name, const std::string& captureDir, host::AdapterProfile& card, std::string& what,
              std::string& error) {
  const std::string capture = (fs::path(captureDir) / (name + ".vbecap")).string();
  std::error_code ec;
  const bool builtIn = name == "standard" || name == "novbe";
  const bool captured = !builtIn && fs::is_regular_file(capture, ec);
  if (CardIsAPath(name)) {
    if (!host::LoadCaptureFile(name, card, error)) return false;
    what = "the capture " + name;
    // A file here with the name of a card: say which of the two was taken.
    if (name.find('/') == std::string::npos && (builtIn || captured)) {
      // With a file vgaonly in the current directory and a vgaonly.vbecap in captureDir, the file
      // is used and this note names the capture passed over.
      what += " (the file in this directory, not the card " + (captured ? capture : name) + ")";
    }
    return true;
  }
  if (name == "standard") {
    card = host::StandardProfile();
    what = "the simulator's power-on card (the built-in svga_s3 capture)";
    return true;
  }
  if (name == "novbe") {
    card = host::NoVbeProfile();
    what = "a VGA without VBE BIOS";
    return true;
  }
  if (!captured) {
    error = "unknown card '" + name + "': no capture of that name and no such file (use " + CaptureNames(captureDir) +
            ", standard, novbe or a capture file)";
    return false;
  }
  if (!host::LoadCaptureFile(capture, card, error)) return false;
  what = "the capture " + capture;
  return true;
}

std::function<void()> ProgramEntry(const std::string& name) {
  // Case does not matter, and names cut to DOS's eight characters are known too, so "MODESETU.COM"
  // finds SetupMain. An unknown name gives an empty function, which callers can test as false.
  const std::string n = Lower(name);
  if (n == "modesetup" || n == "modesetu.com" || n == "modesetu") return SetupMain;
  if (n == "vbedetect" || n == "vbedetec.com" || n == "vbedetec") return DetectMain;
  if (n == "modetest" || n == "modetest.com") return ModeTestMain;
  return {};
}

// A PNG at `path` through libpng: `describe` sets its header (size, colour
// type, palette, bits) on the fresh write structures, then the `height` rows
// of `rowBytes` bytes each at `rows` go in.  False with `error` set when the
// file cannot be made or written.
bool WritePng(const std::string& path, int height, size_t rowBytes, const uint8_t* rows, std::string& error,
              const std::function<void(png_structp, png_infop)>& describe) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot create " + path + ": " + strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so one
  // block cleans up for all the calls below. When info is null the setjmp is not reached, as png
  // may be null too. f, png and info must not be assigned between here and a jump, or their values
  // would be indeterminate.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, f);
  // A libpng error inside describe jumps straight out of it without running destructors, so the
  // callbacks should hold nothing but plain data, as palette and bits are.
  describe(png, info);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose writes out what is still buffered, so a full disk may show up only here.
  if (fclose(f) != 0) {
    error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  return true;
}

// The DAC's 6 bits to 8, rounded (63 becomes 255), as a PNG palette.
void SetDacPalette(png_structp png, png_infop info, const uint8_t* dac) {
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    // Adding 31, half of 63, before dividing rounds to the nearest: 32 gives 8191 / 63 = 130,
    // where plain division would give 129. The mask drops the two bits above the six.
    auto scale = [](uint8_t v) { return static_cast<png_byte>(((v & 0x3F) * 255 + 31) / 63); };
    palette[i] = {scale(dac[3 * i]), scale(dac[3 * i + 1]), scale(dac[3 * i + 2])};
  }
  png_set_PLTE(png, info, palette, 256);
}

bool WriteFramePng(const std::string& path, const uint8_t* pixels, const uint8_t* dac, std::string& error) {
  return WritePng(path, kHeight, kWidth, pixels, error, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    SetDacPalette(png, info, dac);
  });
}

bool WritePicturePng(const std::string& path, const host::Picture& picture, std::string& error) {
  const bool indexed = picture.bitsPerPixel == 8;
  // A copy, because the scaling below works in place and the picture is const.
  std::vector<uint8_t> pixels = picture.pixels;
  if (!indexed) {
    // Each component's own bits repeated down to 8.
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int n = picture.sizes[i % 3];
      // With 5 bits, 19 is shifted to 152 (10011000), and the loop adds 152 >> 5 = 4 to make 156
      // (10011100). The highest value, 31, becomes 255. A component without bits gives 0.
      uint32_t v = n ? static_cast<uint32_t>(pixels[i]) << (8 - n) : 0;
      for (int have = n; have > 0 && have < 8; have += n) v |= v >> n;
      pixels[i] = static_cast<uint8_t>(v);
    }
  }
  const size_t row = static_cast<size_t>(picture.width) * (indexed ? 1 : 3);
  return WritePng(path, picture.height, row, pixels.data(), error, [&](png_structp png, png_infop info) {
    // Large pictures, read back by test runners: quick to write and to read.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, picture.width, picture.height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
      SetDacPalette(png, info, picture.dac.data());
    } else {
      // sBIT records how many upper bits are original, so a reader can undo the widening: 156 >> 3
      // is 19 again.
      png_color_8 bits{};
      bits.red = picture.sizes[0];
      bits.green = picture.sizes[1];
      bits.blue = picture.sizes[2];
      png_set_sBIT(png, info, &bits);
    }
  });
}

Outcome Run(const Options& options) {
  Outcome outcome;
  host::Reset();
  host::SetAdapter(options.card);
  host::SetFileDirectory(options.directory);
  host::SetOutputRedirected(options.redirect);
  host::QueueKeys(options.keys);
  // A program that waits for a key the script does not have stops at once
  // instead of polling for the simulator's default patience.
  host::SetKeyPatience(1, UINT64_MAX);
  // A fresh program starts with an empty list, as the DOS start-up's cleared
  // .bss gives it: so a run that never probes reports none.
  modeTable.count = 0;

  // Done before the program starts, so that even a run that shows nothing leaves no pictures of an
  // earlier one behind.
  if (!options.framesDir.empty()) RemoveOldFrames(options.framesDir);
  Recorder recorder(options.framesDir, outcome);
  host::SetFrameHook([&](const uint8_t* pixels, const uint8_t* dac) { recorder.Shown(pixels, dac, true); });
  host::SetRetraceHook([&] { recorder.Retrace(); });
  host::SetCommandTail(options.commandTail);
  if (options.pictures) {
    host::SetAnnounceHook([&](uint16_t number) {
      // Stands before the return below, so the program gets its key at a picture even when no PNG
      // is to be written.
      if (host::KeysLeft() == 0) host::QueueKeys(" ");
      if (options.framesDir.empty() || !outcome.frameError.empty()) return;
      char name[32];
      // The number is the one the program announced and not a count of files, unlike the frames'
      // numbering.
      snprintf(name, sizeof name, "picture-%04u.png", number);
      const std::string path = (fs::path(options.framesDir) / name).string();
      std::error_code ec;
      // The result is not looked at: if the directory cannot be made, creating the file in it
      // fails and that error is reported.
      fs::create_directories(options.framesDir, ec);
      if (WritePicturePng(path, host::ShownPicture(), outcome.frameError)) outcome.pictures.push_back(path);
    });
  }
  outcome.run = host::RunProgram(options.entry);
  // The hooks refer to recorder, outcome and options, which may be gone after the return, so they
  // are taken out first.
  host::SetFrameHook(nullptr);
  host::SetRetraceHook(nullptr);
  host::SetAnnounceHook(nullptr);
  outcome.keysLeft = host::KeysLeft();
  // Depends on the wording of the host's fault text; a change there must be repeated here, or main
  // reports this stop as an ordinary fault.
  outcome.waitingForKey = outcome.run.fault.starts_with("key script exhausted");
  // Copied, as modeTable is global and the next Run empties it.
  outcome.menu.assign(modeTable.entries, modeTable.entries + modeTable.count);
  return outcome;
}

}  // namespace pcsim
