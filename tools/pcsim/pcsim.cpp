// pcsim: runs modesetup, vbedetect or modetest on the simulated PC and
// writes the frames (modetest: the pictures) it shows as PNGs.  See the
// usage text below and README.md.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cctype>

#include <filesystem>
#include <sstream>
#include <string>

#include "modetest/modetest.h"
#include "pcsim_lib.h"
#include "setup/setup.h"
#include "whole_file.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: pcsim PROGRAM [--card CARD] [--keys SCRIPT] [--dir WORKDIR] [--frames OUTDIR] [--redirect] [--modes]\n"
    "             [--args TEXT]\n"
    "\n"
    "  PROGRAM          modesetup, vbedetect or modetest\n"
    "  --card CARD      a capture file (VBECAP.BIN, as VBEDUMP.COM writes it, or any path), or\n"
    "                   the name of a capture in tests/fixtures/captures/: svga_s3 (default),\n"
    "                   vesa_oldvbe, vesa_nolfb, vgaonly (DOSBox's BIOSes), qemu_std, qemu_cirrus...\n"
    "                   (QEMU's; python3 tests/dosbox/machines.py lists them), standard (the\n"
    "                   svga_s3 capture built into the simulator) or novbe (no VBE BIOS); a file\n"
    "                   here of a card's name is taken for that file\n"
    "  --keys SCRIPT    the keys typed, e.g. \"down down right enter\"; @FILE reads the script from FILE.\n"
    "                   Names: up down left right enter esc space tab backspace; 0xNN is a byte;\n"
    "                   a single character is itself; KEY*N repeats; # starts a comment\n"
    "  --dir WORKDIR    the program's current directory (default: this one); modesetup needs\n"
    "                   VCFG.DAT there and writes VMODE.CFG there\n"
    "  --frames OUTDIR  where the frames go as frame-NNNN.png (default: ./frames)\n"
    "  --redirect       standard output redirected to a file, as with PROGRAM > OUT.TXT\n"
    "  --modes          after the run, the menu's list: \"menu list: N entries\", then one line\n"
    "                   per entry, \"  101h 640x480x8\" (mode number in hex, width, height, bits)\n"
    "  --args TEXT      the program's command line after its name (modetest: /ALL unless given;\n"
    "                   --args \"\" shows the mode of VMODE.CFG in WORKDIR)\n"
    "\n"
    "modetest writes the screen as picture-0001.png, ... at each picture it announces, at the\n"
    "mode's own size (8 bits: indexed; else RGB with the mode's bits in sBIT), and types a space\n"
    "there when the key script has run out.\n"
    "\n"
    "Prints the console at the end and the exit code.  Exit status: the program's exit code,\n"
    "3 when the simulator stopped it (for instance waiting for more keys), 2 for a bad command line\n"
    "or a path the run cannot use (said before the run starts).\n";

int Usage(const std::string& problem) {
  // Like Refuse below, it hands back the exit status, so that main can print and leave in one
  // return statement; this one adds the hint about --help.
  fprintf(stderr, "pcsim: %s (pcsim --help shows the usage)\n", problem.c_str());
  return 2;
}

// A path the run cannot use: one line, and the run does not start.
int Refuse(const std::string& problem) {
  fprintf(stderr, "pcsim: %s\n", problem.c_str());
  return 2;
}

// A key script file, read whole; a directory or a file longer than any
// sensible script (a device without end, say) is refused.
bool ReadKeyFile(const std::string& path, std::string& text, std::string& error) {
  constexpr size_t kMaxScriptBytes = 1 << 20;
  std::vector<uint8_t> bytes;
  if (!host::ReadWholeFile(path, "key script", kMaxScriptBytes, bytes, error)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// Where the frames go: a directory, or a path that can become one (its
// nearest existing ancestor is a directory), in which this process can make
// an entry.  That is tried for real (a directory made and removed again), so
// the cause given is the system's own, whoever runs pcsim: no permission, a
// read-only file system.
bool UsableFramesDir(const fs::path& dir, std::string& error) {
  std::error_code ec;
  // For /a/b/c where just /a exists, p goes from /a/b/c to /a/b to /a, and the probe is made in
  // /a. The path must be absolute: the parent of a relative "frames" is the empty path, which
  // would end the loop with nothing tried.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    const fs::file_status st = fs::status(p, ec);
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) {
        error = p == dir ? dir.string() + ": a file, not a directory for the frames"
                         : dir.string() + ": cannot hold the frames (" + p.string() + " is a file)";
        return false;
      }
      // mkdtemp writes the name it chose over the X's, so the string must be writable, and
      // afterwards it holds the name that rmdir needs.
      std::string probe = (p / ".pcsim-XXXXXX").string();
      if (mkdtemp(probe.data()) == nullptr) {
        // Turned into text at once, as the calls that build the message may change errno.
        const std::string cause = strerror(errno);
        error = p == dir
                    ? dir.string() + ": cannot write the frames there: " + cause
                    : dir.string() + ": cannot make the directory for the frames (" + p.string() + ": " + cause + ")";
        return false;
      }
      rmdir(probe.c_str());
      return true;
    }
    // The root is its own parent; without this test the loop would never end there.
    if (p == p.parent_path()) break;
  }
  // No existing ancestor was found. The run may start all the same, and a failure to make the
  // directory then comes back in the outcome's frameError.
  return true;
}

// True when `dir` holds a file named VCFG.DAT in any case, as DOS finds it.
bool HasFontPicture(const std::string& dir) {
  std::error_code ec;
  // With the error code given, a directory that cannot be opened yields an empty range, so the
  // answer is false and no exception is thrown.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    // The cast matters where char is signed: toupper is undefined for negative values other than
    // EOF, and names may hold bytes above 7Fh.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "VCFG.DAT") return true;
  }
  return false;
}

// Console text as it can be printed: CR LF as a line end, other control
// characters and those outside ASCII as '.'.
std::string Printable(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Only a CR directly before an LF is dropped. A lone one is shown as '.', so "A\r\nB\r"
    // becomes "A", a line end and "B.".
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(c == '\n' || (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.');
  }
  return out;
}

// The key script as the run's header shows it: the script as typed (or
// where it came from) and its bytes, each in full while short; a long
// script is given by its length and its first bytes.
std::string ShownKeys(const std::string& label, const std::string& keys) {
  constexpr size_t kLabelChars = 100, kAllBytes = 64, kFirstBytes = 16;
  std::string out = label.size() <= kLabelChars ? label : "a script of " + std::to_string(label.size()) + " characters";
  // 64 bytes are still listed in full, as " (bytes 1B ...)" with no count. A script of 65 bytes
  // gives " (65 bytes:", its first 16 bytes and " ...)".
  out += keys.size() <= kAllBytes ? " (bytes" : " (" + std::to_string(keys.size()) + " bytes:";
  const size_t shown = keys.size() <= kAllBytes ? keys.size() : kFirstBytes;
  for (size_t i = 0; i < shown; ++i) {
    // Exactly a space, two hex digits and the terminator; the unsigned char cast below keeps a
    // byte such as E0h from being widened to FFFFFFE0.
    char b[4];
    snprintf(b, sizeof b, " %02X", static_cast<unsigned char>(keys[i]));
    out += b;
  }
  return out + (shown < keys.size() ? " ...)" : ")");
}

}  // namespace

// Settles the whole command line before anything runs: options, program, card, keys and
// directories are checked in turn, and the first problem returns 2. Then the header is printed,
// pcsim::Run does the work, and the rest reports its Outcome. The status is the program's own exit
// code unless the simulator stopped it or a picture could not be written.
int main(int argc, char** argv) {
  std::string program, cardName = "svga_s3", script, dir = ".", framesDir = "frames";
  bool redirect = false, listModes = false, argsGiven = false;
  std::string args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i past the value it takes, so the value is never looked at as an option: in "--keys -"
    // the dash is the script. It fails when the option is the last argument; an empty value is
    // accepted here, and --dir and --frames refuse it themselves.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      fputs(kUsage, stdout);
      return 0;
    } else if (a == "--card") {
      if (!value(cardName)) return Usage("--card needs a card");
    } else if (a == "--keys") {
      if (!value(script)) return Usage("--keys needs a script");
    } else if (a == "--dir") {
      if (!value(dir) || dir.empty()) return Usage("--dir needs a directory");
    } else if (a == "--frames") {
      if (!value(framesDir) || framesDir.empty()) return Usage("--frames needs a directory");
    } else if (a == "--redirect") {
      redirect = true;
    } else if (a == "--modes") {
      listModes = true;
    } else if (a == "--args") {
      if (!value(args)) return Usage("--args needs a text");
      // Remembered apart from the text, since --args "" must give an empty tail and not modetest's
      // default.
      argsGiven = true;
    } else if (a.starts_with("-")) {
      return Usage("unknown option " + a);
    } else if (program.empty()) {
      program = a;
    } else {
      return Usage("one program only");
    }
  }
  if (program.empty()) {
    fputs(kUsage, stderr);
    return 2;
  }

  pcsim::Options options;
  options.entry = pcsim::ProgramEntry(program);
  if (!options.entry) return Usage("unknown program " + program + " (modesetup, vbedetect or modetest)");
  // target gives the address of the stored function pointer, or null when the std::function holds
  // something of another type. ProgramEntry must therefore go on returning plain functions; a
  // lambda there would make this a null dereference.
  const bool modetest = *options.entry.target<void (*)()>() == ModeTestMain;
  options.pictures = modetest;
  // A text that is given gets one space in front, as DOS leaves the blank after the program's name
  // in the tail: --args /X becomes " /X".
  options.commandTail = argsGiven ? (args.empty() ? "" : " " + args) : modetest ? " /ALL" : "";

  std::string what, error;
  if (!pcsim::LoadCard(cardName, PCSIM_CAPTURE_DIR, options.card, what, error)) {
    // Both ways end with status 2. A name that stands for a file is a path the run cannot use; any
    // other is a mistyped card, which gets the hint about the usage.
    return pcsim::CardIsAPath(cardName) ? Refuse(error) : Usage(error);
  }

  // The label is kept apart because the script variable is about to be replaced by the contents of
  // the key file.
  std::string keysLabel = script;
  if (script.starts_with("@")) {
    keysLabel = "from " + script.substr(1);
    // substr makes a separate string for the path, so ReadKeyFile can overwrite script while it
    // still uses the name.
    if (!ReadKeyFile(script.substr(1), script, error)) return Refuse(error);
  }
  if (!pcsim::ParseKeyScript(script, options.keys, error)) return Usage(error);

  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Refuse(dir + ": no such directory (--dir)");
  // Needs the check above: for a path that does not exist, canonical sets ec and returns an empty
  // path.
  options.directory = fs::canonical(dir, ec).string();
  // Worked out on the text of the path, as the directory need not exist yet. UsableFramesDir
  // depends on the result being absolute.
  options.framesDir = fs::absolute(framesDir).lexically_normal().string();
  if (!UsableFramesDir(options.framesDir, error)) return Refuse(error);
  options.redirect = redirect;
  const auto* entry = options.entry.target<void (*)()>();
  // A warning and no refusal: the run goes on, so that the program's own message about the file
  // can be seen.
  if (entry != nullptr && *entry == SetupMain && !HasFontPicture(options.directory)) {
    fprintf(stderr,
            "pcsim: %s has no VCFG.DAT, so modesetup will say \"VCFG.DAT  file not found\"; the shipped one is %s\n",
            options.directory.c_str(), PCSIM_SHIPPED_VCFG);
  }

  printf("pcsim: %s on %s\n", program.c_str(), what.c_str());
  printf("working directory %s\n", options.directory.c_str());
  if (options.keys.empty())
    printf("keys: none\n");
  else
    printf("keys: %s\n", ShownKeys(keysLabel, options.keys).c_str());

  // The PNGs are written while this call runs; what follows only reports on them.
  const pcsim::Outcome o = pcsim::Run(options);

  if (redirect) {
    printf("--- standard output ---\n%s", Printable(o.run.output).c_str());
    if (!o.run.output.empty() && o.run.output.back() != '\n') printf("\n");
  }
  printf("--- console ---\n");
  for (const std::string& line : o.run.transcript) printf("%s\n", Printable(line).c_str());
  printf("---\n");

  // Stays 3 for both kinds of stop; only a program that ended by itself replaces it with its exit
  // code.
  int status = 3;
  // Tested before the general fault, because Run derives this flag from the fault text: both
  // conditions hold when the keys run out, and this message tells the user what to do.
  if (o.waitingForKey) {
    printf("stopped: the program waits for a key and the key script has no more (end it with enter or esc)\n");
  } else if (!o.run.fault.empty()) {
    printf("stopped by the simulator: %s\n", o.run.fault.c_str());
  } else {
    printf("exit code %d%s\n", o.run.exitCode, o.run.runError ? " (run-time error)" : "");
    status = o.run.exitCode;
  }
  // A space that Run queued at a picture counts as well if the program ended without reading it.
  if (o.keysLeft > 0) printf("%zu key bytes were not read\n", o.keysLeft);
  if (listModes) {
    if (o.menu.empty()) {
      printf("menu list: none (the run ended before the modes were probed)\n");
    } else {
      printf("menu list: %zu entries\n", o.menu.size());
      for (const ModeEntry& e : o.menu)
        printf("  %Xh %dx%dx%d\n", static_cast<unsigned>(e.modeNumber), static_cast<int>(e.width),
               static_cast<int>(e.height), static_cast<int>(e.bitsPerPixel));
    }
  }

  // Frames not marked as copies were found at a retrace, so 12 frames with 5 copies are reported
  // as 5 and 7.
  size_t copies = 0;
  for (const pcsim::Frame& f : o.frames) copies += f.copy ? 1 : 0;
  if (modetest) {
    if (o.pictures.empty())
      printf("pictures: none announced\n");
    else
      printf("pictures: %zu PNGs in %s (picture-0001.png .. %s)\n", o.pictures.size(), options.framesDir.c_str(),
             fs::path(o.pictures.back()).filename().c_str());
  } else if (o.frames.empty()) {
    printf("frames: none shown\n");
  } else {
    printf("frames: %zu PNGs in %s (frame-0001.png .. %s: %zu copies to the screen, %zu changes at a retrace)\n",
           o.frames.size(), options.framesDir.c_str(), fs::path(o.frames.back().path).filename().c_str(), copies,
           o.frames.size() - copies);
  }
  if (!o.frameError.empty()) {
    fprintf(stderr, "pcsim: %s\n", o.frameError.c_str());
    // A picture that could not be written turns a successful run into 3, but a program's own
    // nonzero code is kept.
    if (status == 0) status = 3;
  }
  return status;
}
