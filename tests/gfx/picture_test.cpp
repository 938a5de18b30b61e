// The picture loader over files in the simulator's working directory: the
// run-length decoding across the 10,000-byte chunks, the trailer, the sizes
// that cannot hold a picture, and every failure after the existence test.
// Results are checked against a plain decoder that holds the whole file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "bytes.h"
#include "gfx/pcx.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "hostpc.h"
#include "pcx_reference.h"
#include "tests/support/rows.h"

namespace {

using rows::PrintTo;

using host::FileOp;

constexpr char kName[] = "VCFG.DAT";
constexpr size_t kChunk = 10000;

// ---- Building picture files ------------------------------------------------

std::string Literals(size_t n, uint32_t seed) {  // n pixels stored as themselves (values below C0h)
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() % kPcxRunFlag);
  return s;
}

std::string RunOf(int count, uint8_t value) {
  return {static_cast<char>(kPcxRunFlag + count), static_cast<char>(value)};
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// PCX run-length coding of a pixel string, as an encoder writes it.
std::string Encode(const std::string& pixels) {
  std::string out(2 * pixels.size(), '\0');
  out.resize(PcxEncode(reinterpret_cast<const uint8_t*>(pixels.data()), static_cast<uint32_t>(pixels.size()),
                       reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

struct Pcx {
  std::string header = StandardHeader();
  std::string data;
  uint8_t marker = kPcxPaletteMarker;
  std::string palette = RampPalette();

  std::string Bytes() const { return header + data + static_cast<char>(marker) + palette; }

  // What an 8-bit, 320-pixel-wide, 200-line PCX header says (never read).
  static std::string StandardHeader() {
    std::string h(kPcxHeaderBytes, '\0');
    PcxWriteHeader(reinterpret_cast<uint8_t*>(h.data()), 320, 200);
    return h;
  }
  static std::string RampPalette() {
    std::string p(768, '\0');
    for (int i = 0; i < 768; ++i) p[i] = static_cast<char>(255 - i % 256);
    return p;
  }
};

std::string WithData(std::string data) {
  Pcx p;
  p.data = std::move(data);
  return p.Bytes();
}

// Data of `length` bytes mixing pixels, runs of counts below `counts` (0
// too), run values that look like counts, and, when asked, a count byte as
// the last byte of every chunk.
std::string RandomData(size_t length, uint32_t seed, bool countsAtChunkEnds, uint32_t counts = 64) {
  std::mt19937 rng(seed);
  std::string d;
  while (d.size() < length) {
    const uint32_t kind = rng() % 4;
    if (kind == 0)
      d += RunOf(static_cast<int>(rng() % counts), static_cast<uint8_t>(rng()));
    else
      d += static_cast<char>(rng() % kPcxRunFlag);
  }
  d.resize(length);
  if (countsAtChunkEnds)
    for (size_t end = kChunk; end + 1 < length; end += kChunk) {
      d[end - 1] = static_cast<char>(kPcxRunFlag + rng() % counts);  // its value is the next chunk's first byte
      d[end - 2] = 0x11;  // so that the count byte is not itself a run's value
    }
  return d;
}

std::vector<uint8_t> LoadedPalette() { return {loadedPalette.rgb, loadedPalette.rgb + 768}; }

// ---- Loads that succeed ----------------------------------------------------

// The target is `sheet`, filled with noise; `work` lies behind it and must
// never change.
class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    AllocSheet();
    AllocWork();
    PutBlock(sheet.segment, before_);
    PutBlock(work.segment, behind_);
    for (int i = 0; i < 768; ++i) loadedPalette.rgb[i] = 0xEE;
  }

  void Load(const std::string& file) {
    host::WriteHostFile(kName, file);
    LoadPicture(kName, sheet.segment);
  }

  // The target and the palette are what the plain decoder gives, nothing
  // behind the target changed, and the load left nothing behind.
  void ExpectLoaded(const std::string& file) {
    EXPECT_EQ(Difference(BlockOf(sheet.segment), pcxref::Apply(before_, file)), "");
    EXPECT_EQ(LoadedPalette(), pcxref::Palette(file));
    EXPECT_EQ(Difference(BlockOf(work.segment), behind_), "");
    EXPECT_EQ(host::OpenFileCount(), 0u);
    EXPECT_EQ(host::PendingIoError(), 0);
    EXPECT_EQ(host::HeapBlocks().size(), 2u);  // the chunk buffer was released
  }

  void LoadChecked(const std::string& file) {
    Load(file);
    ExpectLoaded(file);
  }

  uint8_t Target(size_t offset) const { return FarPeek8(sheet.segment, static_cast<uint16_t>(offset)); }

  const std::vector<uint8_t> before_ = Noise(kBlockBytes, 1);
  const std::vector<uint8_t> behind_ = Noise(kBlockBytes, 2);
};

// The count byte is the byte before file offset 128 + 10,000 k, the last of
// a chunk; its value is the first byte of the next chunk, and the result is
// that of the same data without chunk boundaries.  A count of 0 (C0h) too
// consumes that first byte and writes nothing.
struct ChunkEndCount {
  const char* name;
  size_t k;
  int count;
};
const ChunkEndCount kChunkEndCounts[] = {{"chunk 1 count 5", 1, 5},
                                         {"chunk 2 count 5", 2, 5},
                                         {"chunk 1 count 63", 1, 63},
                                         {"chunk 1 count 0", 1, 0},
                                         {"chunk 2 count 0", 2, 0}};

class PictureChunkEnd : public Picture, public ::testing::WithParamInterface<ChunkEndCount> {};

TEST_P(PictureChunkEnd, RunWhoseCountEndsAChunkIsWrittenInFull) {
  const ChunkEndCount& c = GetParam();
  std::string data = Literals(25000, 3);
  const size_t at = kChunk * c.k - 1;  // data offset of the count byte
  data[at] = static_cast<char>(kPcxRunFlag + c.count);
  data[at + 1] = 0x7E;
  LoadChecked(WithData(data));
  for (int i = 0; i < c.count; ++i) EXPECT_EQ(Target(at + i), 0x7E);
  EXPECT_EQ(Target(at + c.count), static_cast<uint8_t>(data[at + 2]));  // the byte after the value
}

INSTANTIATE_TEST_SUITE_P(Counts, PictureChunkEnd, ::testing::ValuesIn(kChunkEndCounts), rows::ByName());

TEST_F(Picture, CountsAtEveryChunkEndDecodeAsWithoutChunks) { LoadChecked(WithData(RandomData(35000, 4, true))); }

struct DataCase {
  const char* name;
  std::string data;
};

// A count byte right before the trailer has no value byte: it writes
// nothing, and the marker is not taken as its value.
const DataCase kCountsBeforeTheTrailer[] = {
    {"inside the first chunk", Literals(50, 5) + "\xC9"},
    {"as the last byte of a chunk that ends the data", Literals(kChunk - 1, 6) + "\xCA"},
    {"as the only byte of the second chunk", Literals(kChunk, 7) + "\xC9"},
};

class PictureCountBeforeTheTrailer : public Picture, public ::testing::WithParamInterface<DataCase> {};

TEST_P(PictureCountBeforeTheTrailer, WritesNothing) {
  const DataCase& c = GetParam();
  LoadChecked(WithData(c.data));
  const size_t pixels = c.data.size() - 1;
  for (size_t i = pixels; i < pixels + 10; ++i) EXPECT_EQ(Target(i), before_[i]) << "offset " << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, PictureCountBeforeTheTrailer, ::testing::ValuesIn(kCountsBeforeTheTrailer),
                         rows::ByName());

// When a chunk read ends just past the data end the chunk is cut there: the
// marker (here a pixel value) and the palette are never decoded.
class PictureTrailer : public Picture, public ::testing::WithParamInterface<size_t> {};

TEST_P(PictureTrailer, IsNeverDecoded) {
  const size_t length = GetParam();
  Pcx p;
  p.data = Literals(length, 30);
  p.marker = 0x2A;
  p.palette = std::string(768, '\x05');
  LoadChecked(p.Bytes());
  EXPECT_EQ(Target(length), before_[length]);
}

INSTANTIATE_TEST_SUITE_P(DataBytes, PictureTrailer, ::testing::Values(kChunk - 1, kChunk - 2, 2 * kChunk - 1, 0, 1),
                         [](const auto& row) { return std::to_string(row.param); });

struct Coding {
  const char* name;
  std::string data;
  std::string pixels;
};

const Coding kCodings[] = {
    {"C0h writes nothing and consumes its value", "\x01\xC0\x05\x02", "\x01\x02"},
    {"even a value that looks like a count", "\xC0\xC5\x03", "\x03"},
    {"the last count has no value", "\xC0\xC0\xC0", ""},
    {"the highest pixel stored as itself", "\xBF", "\xBF"},
    {"pixels from C0h only as runs", "\xC1\xC0\xC1\xFF", "\xC0\xFF"},
    {"the longest run", "\xFF\x09", std::string(63, '\x09')},
    {"a run of zeros", std::string("\x00\xC2\x00", 3), std::string(3, '\0')},
};

class PictureCoding : public Picture, public ::testing::WithParamInterface<Coding> {};

TEST_P(PictureCoding, OfPixelsAndRuns) {
  const Coding& c = GetParam();
  LoadChecked(WithData(c.data));
  EXPECT_EQ(host::PeekBytes(sheet.segment, 0, c.pixels.size()), std::vector<uint8_t>(c.pixels.begin(), c.pixels.end()));
  EXPECT_EQ(Target(c.pixels.size()), before_[c.pixels.size()]);
}

INSTANTIATE_TEST_SUITE_P(Codes, PictureCoding, ::testing::ValuesIn(kCodings), rows::ByName());

// Every byte between header and trailer is decoded: filler an encoder puts
// after the last line lands after it in the target.
TEST_F(Picture, FillerAfterTheLastLineIsDecoded) {
  const std::string lines = Literals(2 * 320, 8);
  LoadChecked(WithData(Encode(lines) + "\x01\x02\x03"));
  EXPECT_EQ(host::PeekBytes(sheet.segment, 640, 4), (std::vector<uint8_t>{1, 2, 3, before_[643]}));
}

TEST_F(Picture, ShortPictureKeepsTheRestOfTheTarget) {
  Load(WithData(Literals(1000, 9)));
  const std::vector<uint8_t> after = BlockOf(sheet.segment);
  EXPECT_TRUE(std::equal(after.begin() + 1000, after.end(), before_.begin() + 1000));
}

struct Header {
  const char* name;
  std::string bytes;
};

std::string SixteenColourHeader() {  // 640 wide, 4 planes
  std::string h = Pcx::StandardHeader();
  h[3] = 4, h[65] = 4, h[8] = 0x7F, h[9] = 2;
  return h;
}

std::string NoiseHeader() {
  const std::vector<uint8_t> noise = Noise(128, 11);
  return {noise.begin(), noise.end()};
}

const Header kHeaders[] = {{"zeros", std::string(128, '\0')},
                           {"all FFh", std::string(128, '\xFF')},
                           {"sixteen colours", SixteenColourHeader()},
                           {"noise", NoiseHeader()}};

class PictureHeaderAndMarker : public Picture, public ::testing::WithParamInterface<std::tuple<Header, uint8_t>> {};

TEST_P(PictureHeaderAndMarker, AreNotChecked) {
  Pcx p;
  p.header = std::get<0>(GetParam()).bytes;
  p.data = Encode(Literals(3000, 10)) + RunOf(40, 0xEE);
  p.marker = std::get<1>(GetParam());
  LoadChecked(p.Bytes());
}

INSTANTIATE_TEST_SUITE_P(Any, PictureHeaderAndMarker,
                         ::testing::Combine(::testing::ValuesIn(kHeaders), ::testing::Values(0x00, 0x0C, 0x0A, 0xFF)),
                         [](const auto& row) {
                           return rows::Name(std::get<0>(row.param).name) + "Marker" +
                                  std::to_string(std::get<1>(row.param));
                         });

TEST_F(Picture, PaletteIsShiftedToTheDacScale) {
  Pcx p;
  p.data = "\x01";
  for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<char>(i % 256);
  p.palette[0] = static_cast<char>(255), p.palette[1] = static_cast<char>(252), p.palette[2] = static_cast<char>(251);
  p.palette[3] = 3, p.palette[4] = 4, p.palette[5] = static_cast<char>(128);
  Load(p.Bytes());
  EXPECT_EQ(LoadedPalette(), pcxref::Palette(p.Bytes()));
  EXPECT_EQ(LoadedPalette()[0], 63);
  EXPECT_EQ(LoadedPalette()[1], 63);
  EXPECT_EQ(LoadedPalette()[2], 62);
  EXPECT_EQ(LoadedPalette()[3], 0);
  EXPECT_EQ(LoadedPalette()[4], 1);
  EXPECT_EQ(LoadedPalette()[5], 32);
}

// 897 bytes: header and trailer only.  One chunk is read (the whole trailer
// arrives in it) and cut to nothing; then the trailer is read at its place.
TEST_F(Picture, SmallestCompleteFileDecodesNothingAndReadsItsPalette) {
  const std::string file = WithData("");
  ASSERT_EQ(file.size(), 897u);
  host::WriteHostFile(kName, file);
  host::ClearFileLog();
  LoadPicture(kName, sheet.segment);
  ExpectLoaded(file);
  EXPECT_EQ(Difference(BlockOf(sheet.segment), before_), "");
  std::vector<std::tuple<FileOp, uint32_t, uint32_t>> reads;
  for (const host::FileEvent& e : host::FileLog())
    if (e.op == FileOp::Read || e.op == FileOp::Seek) reads.push_back({e.op, e.count, e.result});
  const std::vector<std::tuple<FileOp, uint32_t, uint32_t>> expected = {
      {FileOp::Read, 128, 128}, {FileOp::Read, 10000, 769}, {FileOp::Seek, 128, 128},
      {FileOp::Read, 1, 1},     {FileOp::Read, 768, 768},
  };
  EXPECT_EQ(reads, expected);
}

// More pixels than the image holds: those past offset 63,999 are dropped,
// so bytes 64,000..65,535 of the target keep their contents and no pixel
// comes back round to offset 0.
struct PastTheImage {
  const char* name;
  std::string data;
  uint8_t first, last;  // pixels 0 and 63,999
};

const PastTheImage kPastTheImage[] = {
    {"69,300 pixels", Repeat(RunOf(63, 0x33), 1100), 0x33, 0x33},
    {"past 65,536, the later pixels different", Repeat(RunOf(63, 0x01), 1016) + Repeat(RunOf(63, 0x02), 1200), 1, 1},
    {"a run across offset 64,000", Repeat(RunOf(63, 0x05), 1015) + Literals(54, 12) + RunOf(20, 0x06), 5, 6},
};

class PicturePastTheImage : public Picture, public ::testing::WithParamInterface<PastTheImage> {};

TEST_P(PicturePastTheImage, PixelsAreDropped) {
  const PastTheImage& c = GetParam();
  LoadChecked(WithData(c.data));
  const std::vector<uint8_t> after = BlockOf(sheet.segment);
  EXPECT_TRUE(std::equal(after.begin() + 64000, after.end(), before_.begin() + 64000));
  EXPECT_EQ(after[0], c.first);
  EXPECT_EQ(after[63999], c.last);
}

INSTANTIATE_TEST_SUITE_P(Data, PicturePastTheImage, ::testing::ValuesIn(kPastTheImage), rows::ByName());

TEST_F(Picture, TwoLoadsInARowGiveTheSameTarget) {
  const std::string file = WithData(RandomData(20000, 13, true) + "\xC7");  // ends with a count
  Load(file);
  const std::vector<uint8_t> first = BlockOf(sheet.segment);
  Load(file);
  EXPECT_EQ(Difference(BlockOf(sheet.segment), first), "");
  ExpectLoaded(file);
}

// A count left without its value at the data end of one load must not be
// applied to the first byte of the next load.
const DataCase kCutOffCounts[] = {
    {"the count cut off inside a chunk", Literals(50, 14) + "\xC9"},
    {"the count ends the chunk and the data", Literals(kChunk - 1, 15) + "\xC9"},
};

class PictureNextLoad : public Picture, public ::testing::WithParamInterface<DataCase> {};

TEST_P(PictureNextLoad, GetsNoPendingCount) {
  Load(WithData(GetParam().data));
  const std::vector<uint8_t> afterFirst = BlockOf(sheet.segment);
  Load(WithData("\x07\x08"));
  std::vector<uint8_t> expected = afterFirst;
  expected[0] = 7;
  expected[1] = 8;
  EXPECT_EQ(Difference(BlockOf(sheet.segment), expected), "");
}

INSTANTIATE_TEST_SUITE_P(FirstLoads, PictureNextLoad, ::testing::ValuesIn(kCutOffCounts), rows::ByName());

TEST_F(Picture, ReadOnlyFileIsFoundAndLoaded) {
  const std::string file = WithData(RandomData(12000, 16, true));
  host::WriteHostFile(kName, file, /*readOnly=*/true);
  EXPECT_TRUE(FileExists(kName));
  LoadPicture(kName, sheet.segment);
  ExpectLoaded(file);
}

TEST_F(Picture, AbsentFileOrEmptyNameLoadsNothing) {
  host::WriteHostFile(kName, WithData(Literals(100, 17)));
  for (const char* name : {"", "MISSING.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FileExists(name));
    LoadPicture(name, sheet.segment);
    EXPECT_EQ(Difference(BlockOf(sheet.segment), before_), "");
    EXPECT_EQ(LoadedPalette(), std::vector<uint8_t>(768, 0xEE));
    EXPECT_EQ(host::OpenFileCount(), 0u);
    EXPECT_EQ(host::PendingIoError(), 0);
    EXPECT_EQ(host::HeapBlocks().size(), 2u);
  }
}

// FileExists swallows every error: afterwards no file is open and no error
// is pending, whatever happened, including an error left by an earlier call.
struct Existence {
  const char* name;
  const char* file;
  bool expected;
  void (*arrange)();
};

const Existence kExistences[] = {
    {"present", kName, true, [] {}},
    {"read-only", kName, true, [] { host::SetHostReadOnly(kName, true); }},
    {"absent", "NONE.DAT", false, [] {}},
    {"empty name", "", false, [] {}},
    {"a directory", "SUBDIR", false, [] { std::filesystem::create_directory(host::HostPath("SUBDIR")); }},
    {"after an earlier failed open", kName, true, [] { FileOpenRead("NONE.DAT"); }},
    {"the open fails", kName, false, [] { host::FailNth(FileOp::Open, 1, kDosAccessDenied); }},
    {"the close fails", kName, false, [] { host::FailNth(FileOp::Close, 1, host::kDosInvalidHandle); }},
};

class PictureExistence : public Picture, public ::testing::WithParamInterface<Existence> {};

TEST_P(PictureExistence, LeavesNoOpenFileAndNoPendingError) {
  const Existence& c = GetParam();
  host::WriteHostFile(kName, WithData("\x01"));
  c.arrange();
  host::ClearFileLog();
  EXPECT_EQ(FileExists(c.file), c.expected);
  EXPECT_EQ(host::OpenFileCount(), 0u);
  EXPECT_EQ(host::PendingIoError(), 0);
  for (const host::FileEvent& e : host::FileLog()) EXPECT_NE(e.op, FileOp::Read);  // nothing is read
}

INSTANTIATE_TEST_SUITE_P(FileExists, PictureExistence, ::testing::ValuesIn(kExistences), rows::ByName());

struct Generated {
  size_t length;
  bool countsAtChunkEnds;
  uint32_t counts;  // runs up to this count less one
  uint32_t seed;
};

const Generated kGenerated[] = {{1, false, 64, 101},    {700, false, 64, 102}, {9999, true, 4, 103},
                                {10000, true, 64, 104}, {10001, true, 3, 105}, {20000, false, 4, 106},
                                {20001, true, 64, 107}, {29999, true, 2, 108}, {31234, true, 3, 109},
                                {45000, false, 1, 110}};

class PictureGenerated : public Picture, public ::testing::WithParamInterface<Generated> {};

TEST_P(PictureGenerated, MatchesThePlainDecoder) {
  const Generated& c = GetParam();
  Pcx p;
  p.data = RandomData(c.length, c.seed, c.countsAtChunkEnds, c.counts);
  const std::vector<uint8_t> pal = Noise(768, c.seed);
  p.palette.assign(pal.begin(), pal.end());
  LoadChecked(p.Bytes());
}

INSTANTIATE_TEST_SUITE_P(DataBytes, PictureGenerated, ::testing::ValuesIn(kGenerated),
                         [](const auto& row) { return std::to_string(row.param.length); });

TEST_F(Picture, TheShippedGlyphSheetMatchesThePlainDecoder) {
  std::ifstream in(std::string(VMODE_SOURCE_DIR) + "/assets/VCFG.DAT", std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(file.size(), 897u);
  LoadChecked(file);
}

// ---- Loads that end the program --------------------------------------------

const std::regex kReport(R"(Runtime error (\d+) at [0-9A-F]{4}:[0-9A-F]{4}\.)");

struct Outcome {
  host::RunResult run;
  std::vector<uint8_t> target;  // the target block after the run
  std::vector<uint8_t> before;
};

// One program run: allocate the target, fill it with noise, load the file.
Outcome RunLoad(
    const std::string& file, const std::function<void()>& arrange = [] {}) {
  host::WriteHostFile(kName, file);
  Outcome o;
  o.before = Noise(kBlockBytes, 21);
  Segment target = 0;
  o.run = host::RunProgram([&] {
    AllocSheet();
    target = sheet.segment;
    PutBlock(target, o.before);
    arrange();
    LoadPicture(kName, target);
  });
  if (target != 0) o.target = BlockOf(target);
  return o;
}

void ExpectRunError(const Outcome& o, int code) {
  EXPECT_FALSE(o.run.returned);
  EXPECT_EQ(o.run.fault, "");
  EXPECT_EQ(o.run.exitCode, code);
  EXPECT_EQ(o.run.runError, code);
  ASSERT_FALSE(o.run.transcript.empty());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(o.run.transcript.back(), m, kReport)) << o.run.transcript.back();
  EXPECT_EQ(m[1], std::to_string(code));
}

class PictureFailure : public ::testing::Test {
 protected:
  void SetUp() override { host::Reset(); }
};

// Too short for a header, or a header with no room for the trailer behind
// it: error 100, and nothing is decoded.
class PictureTooShort : public PictureFailure, public ::testing::WithParamInterface<size_t> {};

TEST_P(PictureTooShort, EndsWithError100) {
  const size_t size = GetParam();
  const Outcome o = RunLoad(WithData(Literals(200, 22)).substr(0, size));
  ExpectRunError(o, 100);
  EXPECT_EQ(Difference(o.target, o.before), "");
}

INSTANTIATE_TEST_SUITE_P(FileBytes, PictureTooShort, ::testing::Values(0, 1, 127, 128, 129, 500, 896),
                         [](const auto& row) { return std::to_string(row.param); });

// After the existence test every platform call must succeed: a failed call
// ends the program with its DOS error code, an exact read that comes up
// short with 100.  Nothing is closed or released first.  The file has two
// chunks: reads are 1 header, 2 and 3 chunks, 4 marker, 5 palette.
struct LoadFault {
  const char* name;
  std::function<void()> arrange;
  int code;
  size_t filesOpen;
  size_t heapBlocks;  // the target, and the chunk buffer once allocated
};

const LoadFault kLoadFaults[] = {
    {"open fails", [] { host::FailNth(FileOp::Open, 2, host::kDosTooManyOpenFiles); }, 4, 0, 1},
    {"open denied", [] { host::FailNth(FileOp::Open, 2, kDosAccessDenied); }, 5, 0, 1},
    {"size fails", [] { host::FailNth(FileOp::Size, 1, host::kDosInvalidHandle); }, 6, 1, 1},
    {"header read fails", [] { host::FailNth(FileOp::Read, 1, 30); }, 30, 1, 2},
    {"first chunk read fails", [] { host::FailNth(FileOp::Read, 2, kDosAccessDenied); }, 5, 1, 2},
    {"second chunk read fails", [] { host::FailNth(FileOp::Read, 3, host::kDosInvalidHandle); }, 6, 1, 2},
    {"end-of-file test fails", [] { host::FailNth(FileOp::Eof, 1, host::kDosInvalidHandle); }, 6, 1, 2},
    {"seek fails", [] { host::FailNth(FileOp::Seek, 1, 25); }, 25, 1, 2},
    {"marker read fails", [] { host::FailNth(FileOp::Read, 4, 30); }, 30, 1, 2},
    {"palette read fails", [] { host::FailNth(FileOp::Read, 5, kDosAccessDenied); }, 5, 1, 2},
    {"close fails", [] { host::FailNth(FileOp::Close, 2, host::kDosInvalidHandle); }, 6, 0, 2},
    {"header read short", [] { host::ShortReadNth(1, 127); }, 100, 1, 2},
    {"header read empty", [] { host::ShortReadNth(1, 0); }, 100, 1, 2},
    {"marker read short", [] { host::ShortReadNth(4, 0); }, 100, 1, 2},
    {"palette read short", [] { host::ShortReadNth(5, 767); }, 100, 1, 2},
    {"no memory for the chunk buffer", [] { host::FailHeapAllocNth(1); }, 203, 1, 1},
};

// After the existence test every platform call must succeed: a failed call
// ends the program with its DOS error code, an exact read that comes up
// short with 100.  Nothing is closed or released first.  The file has two
// chunks: reads are 1 header, 2 and 3 chunks, 4 marker, 5 palette.
class PictureLoadFault : public PictureFailure, public ::testing::WithParamInterface<LoadFault> {};

TEST_P(PictureLoadFault, EndsTheProgram) {
  const LoadFault& c = GetParam();
  const Outcome o = RunLoad(WithData(RandomData(15000, 23, true)), c.arrange);
  ExpectRunError(o, c.code);
  EXPECT_EQ(o.run.filesLeftOpen, c.filesOpen);
  EXPECT_EQ(o.run.heapBlocksLeft, c.heapBlocks);
}

INSTANTIATE_TEST_SUITE_P(AfterTheExistenceTest, PictureLoadFault, ::testing::ValuesIn(kLoadFaults), rows::ByName());

// The chunk buffer is one 10,000-byte request: 625 paragraphs and a header.
TEST_F(PictureFailure, ChunkBufferNeedsItsSixHundredTwentySixParagraphs) {
  const std::string file = WithData(RandomData(12000, 24, true));
  host::SetHeapParagraphs(4097 + 625);
  ExpectRunError(RunLoad(file), 203);

  host::Reset();
  host::SetHeapParagraphs(4097 + 626);
  const Outcome o = RunLoad(file);
  EXPECT_TRUE(o.run.returned);
  EXPECT_EQ(o.run.heapBlocksLeft, 1u);
  EXPECT_EQ(Difference(o.target, pcxref::Apply(o.before, file)), "");
}

struct ShortChunks {
  const char* name;
  std::map<unsigned, uint16_t> shortReads;  // read number -> bytes delivered
};

const ShortChunks kShortChunks[] = {
    {"first chunk 1 byte", {{2, 1}}},
    {"first chunk 9,999 bytes, second 5", {{2, 9999}, {3, 5}}},
    {"every chunk 4,321 bytes", {{2, 4321}, {3, 4321}, {4, 4321}, {5, 4321}, {6, 4321}, {7, 4321}}},
    {"second chunk 1 byte", {{3, 1}}},
    {"first chunk nothing", {{2, 0}}},
};

// A picture whose every 4,321st and 9,999th data byte is a count.
std::string CountsAtShortChunkEnds() {
  std::string data = RandomData(24000, 25, true);
  for (size_t i = 4320; i + 1 < data.size(); i += 4321) data[i - 1] = 0x11, data[i] = static_cast<char>(0xC3);
  data[9997] = 0x11, data[9998] = static_cast<char>(0xC4);
  return WithData(data);
}

// Chunk reads may deliver fewer bytes than asked, without error: the loader
// goes on reading until the data end and decodes every byte, also when a
// short chunk ends in a count byte.
class PictureShortChunks : public PictureFailure, public ::testing::WithParamInterface<ShortChunks> {};

TEST_P(PictureShortChunks, StillDecodeEverything) {
  const ShortChunks& c = GetParam();
  const std::string file = CountsAtShortChunkEnds();
  const Outcome o = RunLoad(file, [&] {
    for (const auto& [n, bytes] : c.shortReads) host::ShortReadNth(n, bytes);
  });
  EXPECT_TRUE(o.run.returned) << "exit " << o.run.exitCode << " " << o.run.fault;
  EXPECT_EQ(o.run.filesLeftOpen, 0u);
  EXPECT_EQ(Difference(o.target, pcxref::Apply(o.before, file)), "");
}

INSTANTIATE_TEST_SUITE_P(Reads, PictureShortChunks, ::testing::ValuesIn(kShortChunks), rows::ByName());

}  // namespace
