// The picture loader's PCX decoding against two other PCX decoders, in one
// Google Benchmark run, over the same files:
//
//   ours        LoadPicture(name, sheet) on the simulated PC: the file on the
//               simulator's memory disk (as the others decode from memory),
//               read through its DOS file services in 10,000-byte chunks,
//               decoded into simulated memory
//   sim I/O     the same sequence of simulated DOS calls (existence test,
//               open, size, chunk buffer, reads, EOF tests, seek, palette
//               reads, close) without any decoding: the share of "ours" that
//               is the simulator rather than the loader
//   SDL2_image  IMG_LoadPCX_RW over SDL_RWFromConstMem of the file's bytes:
//               an 8-bit palettised SDL_Surface
//   FFmpeg      libavcodec's AV_CODEC_ID_PCX decoder, one packet holding the
//               whole file (a reference-counted buffer, so no copy is made),
//               one AV_PIX_FMT_PAL8 frame received
//
// Pictures: the shipped assets/VCFG.DAT (320x32), a generated 320x200 picture
// of varied content (noise, gradients, runs of every length, values that need
// the run escape), and a generated 320x200 picture that is mostly long runs.
// Before timing, every decoder's pixels (and palette) are checked to agree.
//
// At the end a summary gives each picture's median times and the ratios of
// ours against each of the others.  Google Benchmark's own options
// (--benchmark_filter, --benchmark_repetitions, ...) are accepted.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "hostpc.h"

namespace {

constexpr int kRepetitions = 5;
constexpr double kMinSeconds = 0.1;

// ---- The pictures ----------------------------------------------------------

struct Picture {
  std::string label;    // in benchmark names and the summary
  std::string dosName;  // its name in the simulator's working directory
  std::string bytes;    // the whole file
  int width = 0, height = 0;
};

// A 320-wide 8-bit PCX with a 256-colour palette trailer, each scan line
// run-length coded on its own (runs of at most 63, values of C0h and above
// always as a run), as PCX writers do.
std::string EncodePcx(const std::vector<uint8_t>& pixels, int width, int height, const std::vector<uint8_t>& rgb) {
  std::string f(kPcxHeaderBytes, '\0');
  PcxWriteHeader(reinterpret_cast<uint8_t*>(f.data()), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  std::vector<uint8_t> line(2 * static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    const uint32_t n = PcxEncode(&pixels[static_cast<size_t>(y) * width], static_cast<uint32_t>(width), line.data());
    f.append(reinterpret_cast<const char*>(line.data()), n);
  }
  f += static_cast<char>(kPcxPaletteMarker);
  for (uint8_t c : rgb) f += static_cast<char>(c);
  return f;
}

std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 256; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(i);
    rgb[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    rgb[i * 3 + 2] = static_cast<uint8_t>((i * 37) & 0xFF);
  }
  return rgb;
}

// Four bands of 50 rows: noise (mostly single literals, a quarter of them
// escaped), a dithered diagonal gradient (short runs), flat boxes with runs
// of random lengths, and a text-like band (a background with short strokes).
Picture VariedPicture() {
  constexpr int w = 320, h = 200;
  std::vector<uint8_t> px(w * h);
  std::mt19937 rng(12345);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &px[y * w];
    if (y < 50) {
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(rng());
    } else if (y < 100) {
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>((x + 2 * y) / 3 + (rng() % 4 == 0 ? 1 : 0));
    } else if (y < 150) {
      for (int x = 0; x < w;) {
        const int n = std::min<int>(w - x, 1 + static_cast<int>(rng() % 90));
        const uint8_t v = static_cast<uint8_t>(rng());
        std::fill_n(row + x, n, v);
        x += n;
      }
    } else {
      for (int x = 0; x < w; ++x) row[x] = 0x11;
      for (int x = 0; x < w; x += 6 + static_cast<int>(rng() % 5))
        for (int k = 0; k < 1 + static_cast<int>(rng() % 3) && x + k < w; ++k) row[x + k] = 0xF0;
    }
  }
  return {"varied 320x200", "VARIED.PCX", EncodePcx(px, w, h, TestPalette()), w, h};
}

// Mostly runs: each row two to four long spans (a sky, a horizon, ground).
Picture RunsPicture() {
  constexpr int w = 320, h = 200;
  std::vector<uint8_t> px(w * h);
  std::mt19937 rng(777);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &px[y * w];
    const int spans = 2 + static_cast<int>(rng() % 3);
    int x = 0;
    for (int s = 0; s < spans; ++s) {
      const int end = s + 1 == spans ? w : std::min(w, x + 40 + static_cast<int>(rng() % 120));
      std::fill(row + x, row + end, static_cast<uint8_t>(y / 2 + s * 50));
      x = end;
    }
  }
  return {"mostly runs 320x200", "RUNS.PCX", EncodePcx(px, w, h, TestPalette()), w, h};
}

Picture ShippedPicture() {
  const std::string path = VMODE_SOURCE_DIR "/assets/VCFG.DAT";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const int w = (static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8) + 1;
  const int h = (static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8) + 1;
  return {"VCFG.DAT " + std::to_string(w) + "x" + std::to_string(h), "VCFG.DAT", bytes, w, h};
}

std::vector<Picture> pictures;

// ---- The decoders, each once: the 8-bit pixels and the palette (8-bit RGB) --

struct Decoded {
  std::vector<uint8_t> pixels, rgb;
};

void DecodeOurs(const Picture& p) { LoadPicture(p.dosName.c_str(), sheet.segment); }

Decoded OursResult(const Picture& p) {
  Decoded d;
  d.pixels = host::PeekBytes(sheet.segment, 0, static_cast<size_t>(p.width) * p.height);
  for (uint8_t c : loadedPalette.rgb) d.rgb.push_back(static_cast<uint8_t>(c << 2));  // back from 6 bits
  return d;
}

SDL_Surface* DecodeSdl(const Picture& p) {
  SDL_RWops* rw = SDL_RWFromConstMem(p.bytes.data(), static_cast<int>(p.bytes.size()));
  SDL_Surface* s = IMG_LoadPCX_RW(rw);
  SDL_RWclose(rw);
  return s;
}

Decoded SdlResult(const Picture& p) {
  SDL_Surface* s = DecodeSdl(p);
  if (!s) throw std::runtime_error(std::string("SDL2_image: ") + IMG_GetError());
  if (s->format->BitsPerPixel != 8 || !s->format->palette || s->w != p.width || s->h != p.height)
    throw std::runtime_error("SDL2_image: not an 8-bit palettised surface of the picture's size");
  Decoded d;
  for (int y = 0; y < s->h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    d.pixels.insert(d.pixels.end(), row, row + s->w);
  }
  for (int i = 0; i < 256; ++i) {
    const SDL_Color c = i < s->format->palette->ncolors ? s->format->palette->colors[i] : SDL_Color{0, 0, 0, 0};
    d.rgb.insert(d.rgb.end(), {c.r, c.g, c.b});
  }
  SDL_FreeSurface(s);
  return d;
}

// The decoder context is opened once and reused, as for a stream of pictures.
struct Ffmpeg {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::vector<uint8_t> padded;  // the file and AV_INPUT_BUFFER_PADDING_SIZE zero bytes

  explicit Ffmpeg(const Picture& p) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCX);
    if (!codec) throw std::runtime_error("FFmpeg: no PCX decoder");
    ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("FFmpeg: cannot open the PCX decoder");
    padded.assign(p.bytes.begin(), p.bytes.end());
    padded.resize(p.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet = av_packet_alloc();
    packet->buf = av_buffer_create(
        padded.data(), static_cast<int>(padded.size()), [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    packet->data = padded.data();
    packet->size = static_cast<int>(p.bytes.size());
    frame = av_frame_alloc();
  }
  ~Ffmpeg() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }
  Ffmpeg(const Ffmpeg&) = delete;
  Ffmpeg& operator=(const Ffmpeg&) = delete;

  // Leaves the decoded picture in `frame`; the caller unreferences it.
  void Decode() {
    if (avcodec_send_packet(ctx, packet) < 0) throw std::runtime_error("FFmpeg: packet refused");
    if (avcodec_receive_frame(ctx, frame) < 0) throw std::runtime_error("FFmpeg: no frame");
  }
};

Decoded FfmpegResult(const Picture& p) {
  Ffmpeg f(p);
  f.Decode();
  if (f.frame->format != AV_PIX_FMT_PAL8 || f.frame->width != p.width || f.frame->height != p.height)
    throw std::runtime_error("FFmpeg: not a PAL8 frame of the picture's size");
  Decoded d;
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = f.frame->data[0] + static_cast<ptrdiff_t>(y) * f.frame->linesize[0];
    d.pixels.insert(d.pixels.end(), row, row + p.width);
  }
  const uint32_t* pal = reinterpret_cast<const uint32_t*>(f.frame->data[1]);
  for (int i = 0; i < 256; ++i)
    d.rgb.insert(d.rgb.end(),
                 {static_cast<uint8_t>(pal[i] >> 16), static_cast<uint8_t>(pal[i] >> 8), static_cast<uint8_t>(pal[i])});
  av_frame_unref(f.frame);
  return d;
}

// The pixels must agree exactly; the palettes on the 6 bits the DAC takes.
void CheckAgreement(const Picture& p) {
  host::FillMemory(sheet.segment, 0, kImageBytes, 0xAA);
  DecodeOurs(p);
  const Decoded ours = OursResult(p), sdl = SdlResult(p), ff = FfmpegResult(p);
  auto six = [](std::vector<uint8_t> v) {
    for (uint8_t& c : v) c >>= 2;
    return v;
  };
  for (const auto& [name, other] : {std::pair{"SDL2_image", &sdl}, std::pair{"FFmpeg", &ff}}) {
    if (other->pixels != ours.pixels)
      throw std::runtime_error(p.label + ": the pixels of " + name + " differ from the loader's");
    if (six(other->rgb) != six(ours.rgb))
      throw std::runtime_error(p.label + ": the palette of " + name + " differs from the loader's");
  }
}

// ---- The benchmarks --------------------------------------------------------

void Pixels(benchmark::State& state, const Picture& p) {
  state.SetItemsProcessed(state.iterations() * p.width * p.height);  // items/s: pixels per second
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(p.bytes.size());
}

void BenchOurs(benchmark::State& state, const Picture* p) {
  for (auto _ : state) {
    DecodeOurs(*p);
    benchmark::ClobberMemory();
    host::ClearFileLog();  // the simulator logs every file call; keep the log from growing
  }
  Pixels(state, *p);
}

// What LoadPicture asks of the simulated DOS, in the same order and sizes,
// with the decoding left out.
void SimulatedIo(const Picture& p) {
  constexpr uint16_t kHeader = 128, kTrailer = 769;
  const char* name = p.dosName.c_str();
  if (!FileExists(name)) throw std::runtime_error("missing " + p.dosName);
  const FileHandle f = FileOpenRead(name);
  IoCheck();
  const int32_t size = FileSize(f);
  IoCheck();
  const int32_t dataEnd = size - kTrailer;
  const Segment chunk = HeapAlloc(kChunkBytes);
  FileReadFar(f, chunk, kHeader);
  IoCheck();
  int32_t position = kHeader;
  for (;;) {
    position += FileReadFar(f, chunk, kChunkBytes);
    IoCheck();
    const bool atEnd = FileEof(f);
    IoCheck();
    if (atEnd || position >= dataEnd) break;
  }
  FileSeek(f, dataEnd);
  IoCheck();
  uint8_t marker, rgb[768];
  FileRead(f, &marker, 1);
  FileRead(f, rgb, sizeof rgb);
  FileClose(f);
  IoCheck();
  benchmark::DoNotOptimize(rgb);
  HeapFree(chunk, kChunkBytes);
}

void BenchSimIo(benchmark::State& state, const Picture* p) {
  for (auto _ : state) {
    SimulatedIo(*p);
    benchmark::ClobberMemory();
    host::ClearFileLog();
  }
  Pixels(state, *p);
}

void BenchSdl(benchmark::State& state, const Picture* p) {
  for (auto _ : state) {
    SDL_Surface* s = DecodeSdl(*p);
    if (!s) {
      state.SkipWithError("SDL2_image failed");
      break;
    }
    benchmark::DoNotOptimize(s->pixels);
    SDL_FreeSurface(s);
  }
  Pixels(state, *p);
}

void BenchFfmpeg(benchmark::State& state, const Picture* p) {
  Ffmpeg f(*p);
  for (auto _ : state) {
    f.Decode();
    benchmark::DoNotOptimize(f.frame->data[0]);
    av_frame_unref(f.frame);
  }
  Pixels(state, *p);
}

// ---- The summary -----------------------------------------------------------

const char* const kOurs = "ours";
const char* const kSimIo = "sim_io";
const char* const kSdl = "SDL2_image";
const char* const kFfmpeg = "FFmpeg";

std::string BenchName(const Picture& p, const char* decoder) { return "decode/" + p.dosName + "/" + decoder; }

// Each benchmark's median (or, without repetitions, its one) real time per
// iteration in nanoseconds kept for the summary; on the console only the
// median and the coefficient of variation of the repetitions.
class Collector : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  std::map<std::string, double> ns;

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if ((median || single) && !r.error_occurred)
        ns[r.run_name.function_name] = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (median || single || r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name == "cv"))
        shown.push_back(r);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }
};

void PrintSummary(const Collector& c) {
  auto get = [&](const Picture& p, const char* d) {
    const auto it = c.ns.find(BenchName(p, d));
    return it == c.ns.end() ? -1.0 : it->second;
  };
  printf(
      "\nHost PCX decode: median microseconds per picture (%d repetitions); ratio = ours / theirs "
      "(below 1: ours is faster)\n",
      kRepetitions);
  printf("%-22s %8s %10s %10s %10s %10s   %-22s %-22s\n", "picture", "bytes", "ours", "(sim I/O)", "SDL2_image",
         "FFmpeg", "ours/SDL2_image", "ours/FFmpeg");
  for (const Picture& p : pictures) {
    const double ours = get(p, kOurs), io = get(p, kSimIo), sdl = get(p, kSdl), ff = get(p, kFfmpeg);
    if (ours <= 0 || sdl <= 0 || ff <= 0 || io <= 0) {
      printf("%-22s (not all decoders measured)\n", p.label.c_str());
      continue;
    }
    auto ratio = [&](double theirs) {
      char s[64];
      snprintf(s, sizeof s, "%.2f (%.1fx %s)", ours / theirs, ours < theirs ? theirs / ours : ours / theirs,
               ours < theirs ? "faster" : "slower");
      return std::string(s);
    };
    printf("%-22s %8zu %10.2f %10.2f %10.2f %10.2f   %-22s %-22s\n", p.label.c_str(), p.bytes.size(), ours / 1e3,
           io / 1e3, sdl / 1e3, ff / 1e3, ratio(sdl).c_str(), ratio(ff).c_str());
  }
  printf("sim I/O: the simulated DOS calls of one load without the decoding, included in \"ours\".\n");
  printf("The loader without them (ours - sim I/O, an estimate):\n");
  for (const Picture& p : pictures) {
    const double ours = get(p, kOurs), io = get(p, kSimIo), sdl = get(p, kSdl), ff = get(p, kFfmpeg);
    if (ours <= 0 || sdl <= 0 || ff <= 0 || io <= 0) continue;
    const double dec = std::max(ours - io, 0.0);
    printf("  %-22s %8.2f us (sim I/O was %3.0f%% of ours)   ratio to SDL2_image %.2f, to FFmpeg %.2f\n",
           p.label.c_str(), dec / 1e3, 100.0 * io / ours, dec / sdl, dec / ff);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  try {
    pictures = {ShippedPicture(), VariedPicture(), RunsPicture()};
    host::Reset();
    host::UseMemoryDisk(true);  // the files in memory, as the other decoders have them
    for (const Picture& p : pictures) host::WriteHostFile(p.dosName, p.bytes);
    AllocSheet();
    for (const Picture& p : pictures) CheckAgreement(p);
  } catch (const host::ProgramExit& e) {
    fprintf(stderr, "decode_bench: the loader ended the program (code %d)\n", e.code);
    return 1;
  } catch (const std::exception& e) {
    fprintf(stderr, "decode_bench: %s\n", e.what());
    return 1;
  }
  printf("All three decoders give the same pixels and palette for every picture (%s).\n",
         host::FileDirectory().c_str());

  for (const Picture& p : pictures) {
    const std::pair<const char*, void (*)(benchmark::State&, const Picture*)> benches[] = {
        {kOurs, BenchOurs}, {kSimIo, BenchSimIo}, {kSdl, BenchSdl}, {kFfmpeg, BenchFfmpeg}};
    for (const auto& [decoder, fn] : benches)
      benchmark::RegisterBenchmark(BenchName(p, decoder).c_str(), fn, &p)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(kMinSeconds)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
  }
  Collector collector(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                            : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintSummary(collector);
  benchmark::Shutdown();
  return 0;
}
