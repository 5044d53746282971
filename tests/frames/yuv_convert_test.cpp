// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the YUV frame converters: colours, frame geometry, odd sizes, and the SIMD paths
// against the table-driven one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "frames/yuv_convert.h"
#include "frames/yuv_tables.h"
#include "tests/frames/uniform_yuv_frame.h"

namespace {

constexpr BYTE kUntouched = 0xA5;

// A 24-bit bitmap as the video image object keeps it: rows padded to four bytes, bottom-up,
// filled with kUntouched so that every byte a converter leaves alone can be told apart, with
// guard bytes before and after its memory.
struct TestBitmap {
  static constexpr std::ptrdiff_t kGuard = 64;

  TestBitmap(int w, int h)
      : width(w),
        height(h),
        rowBytes((3 * w + 3) / 4 * 4),
        storage(rowBytes * h + 2 * kGuard, kUntouched),
        pixels(storage.data() + kGuard, rowBytes * h) {}

  BYTE* topRow() { return pixels.data() + (height - 1) * rowBytes; }
  std::ptrdiff_t stride() const { return -rowBytes; }
  // Blue, green, red of pixel x of row r, counted from the top.
  std::array<BYTE, 3> pixel(int x, int r) const {
    const BYTE* p = pixels.data() + (height - 1 - r) * rowBytes + 3 * x;
    return {p[0], p[1], p[2]};
  }
  bool guardsUntouched() const {
    const auto untouched = [](BYTE b) { return b == kUntouched; };
    return std::all_of(storage.begin(), storage.begin() + kGuard, untouched) &&
           std::all_of(storage.end() - kGuard, storage.end(), untouched);
  }

  int width;
  int height;
  std::ptrdiff_t rowBytes;
  std::vector<BYTE> storage;
  std::span<BYTE> pixels;
};

bool samePixels(const TestBitmap& a, const TestBitmap& b) {
  return std::ranges::equal(a.pixels, b.pixels);
}

// Expected sizes; the vectors hold exactly that many bytes, so a read past the frame is a heap
// overflow under AddressSanitizer.
std::size_t i420Size(int w, int h) {
  return static_cast<std::size_t>(w * h * 3 / 2);
}
std::size_t yuy2Size(int w, int h) {
  return static_cast<std::size_t>(w * h * 2);
}

std::vector<BYTE> randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<BYTE> bytes(n);
  for (BYTE& b : bytes)
    b = static_cast<BYTE>(byte(random));
  return bytes;
}

const TYUVTables& preparedTables() {
  static const TYUVTables tables = [] {
    TYUVTables t{};
    PrepareYUY2Tables(t);
    return t;
  }();
  return tables;
}

// The colour of one sample triple, read from the tables pixel by pixel.
std::array<BYTE, 3> tableColour(BYTE y, BYTE u, BYTE v) {
  const TYUVTables& t = preparedTables();
  const auto clip = [&t](int sum) { return t.ValueClip[sum / 256 + kValueClipZero]; };
  const int luma = t.ValueY_298[y];
  return {clip(luma + t.ValueU_516[u]), clip(luma + t.ValueU_100[u] + t.ValueV_208[v]),
          clip(luma + t.ValueV_409[v])};
}

enum class Format { kI420, kYV12, kYUY2 };

const char* formatName(Format f) {
  switch (f) {
    case Format::kI420:
      return "I420";
    case Format::kYV12:
      return "YV12";
    case Format::kYUY2:
      return "YUY2";
  }
  return "?";
}

// Decodes `frame` into `bitmap`, which has the frame's size.
void decode(Format format, const std::vector<BYTE>& frame, TestBitmap& bitmap, YuvPath path) {
  if (format == Format::kYUY2) {
    unpackYUY2Frame(preparedTables(), frame.data(), bitmap.width, bitmap.height, bitmap.topRow(),
                    bitmap.stride(), path);
  } else {
    unpackI420Frame(preparedTables(), frame.data(), bitmap.width, bitmap.height,
                    format == Format::kYV12, bitmap.topRow(), bitmap.stride(), path);
  }
  EXPECT_TRUE(bitmap.guardsUntouched()) << "a byte outside the bitmap was written";
}

// A frame of one colour in the given format.
std::vector<BYTE> uniformFrame(Format format, int w, int h, BYTE y, BYTE u, BYTE v) {
  const YuvLayout layout = format == Format::kYUY2   ? YuvLayout::kPacked
                           : format == Format::kYV12 ? YuvLayout::kPlanarVFirst
                                                     : YuvLayout::kPlanarUFirst;
  return uniformYuvFrame(layout, w, h, y, u, v);
}

// Tests that run once for each converter path; paths this processor lacks are skipped.
class YuvPathTest : public ::testing::TestWithParam<YuvPath> {
 protected:
  void SetUp() override {
    if (!yuvPathSupported(GetParam()))
      GTEST_SKIP() << "processor lacks " << yuvPathName(GetParam());
  }
};

std::string pathTestName(const ::testing::TestParamInfo<YuvPath>& info) {
  return yuvPathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, YuvPathTest, ::testing::ValuesIn(kAllYuvPaths), pathTestName);

// The SIMD paths, compared with the table-driven kScalar.
using YuvFastPathTest = YuvPathTest;

INSTANTIATE_TEST_SUITE_P(SimdPaths, YuvFastPathTest,
                         ::testing::Values(YuvPath::kSsse3, YuvPath::kAvx2, YuvPath::kAvx512Vbmi),
                         pathTestName);

struct ColourCase {
  BYTE y, u, v;
  BYTE blue, green, red;
};

const ColourCase kColourCases[] = {
    {16, 128, 128, 0, 0, 0},         // black
    {235, 128, 128, 255, 255, 255},  // white
    {81, 90, 240, 0, 0, 254},        // red
    {0, 0, 0, 0, 135, 0},           {255, 255, 255, 255, 125, 255},
};

TEST_P(YuvPathTest, UniformFramesGiveTheirColourInEveryFormat) {
  // 130 pixels: two 64-pixel blocks of the widest path and a rest for the table-driven rows.
  constexpr int kW = 130;
  constexpr int kH = 4;
  for (Format format : {Format::kI420, Format::kYV12, Format::kYUY2}) {
    for (const ColourCase& c : kColourCases) {
      SCOPED_TRACE(::testing::Message() << formatName(format) << " Y=" << int{c.y}
                                        << " U=" << int{c.u} << " V=" << int{c.v});
      TestBitmap bitmap(kW, kH);
      decode(format, uniformFrame(format, kW, kH, c.y, c.u, c.v), bitmap, GetParam());
      const std::array<BYTE, 3> expected{c.blue, c.green, c.red};
      for (int r = 0; r < kH; ++r)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(bitmap.pixel(x, r), expected) << x << "," << r;
    }
  }
}

TEST_P(YuvPathTest, YV12WithExchangedChromaPlanesGivesTheSamePictureAsI420) {
  constexpr int kW = 200;
  constexpr int kH = 6;
  const std::vector<BYTE> i420 = randomBytes(i420Size(kW, kH), 7);
  std::vector<BYTE> yv12 = i420;
  const std::size_t luma = kW * kH;
  const std::size_t plane = luma / 4;
  std::copy(i420.begin() + luma, i420.begin() + luma + plane, yv12.begin() + luma + plane);
  std::copy(i420.begin() + luma + plane, i420.end(), yv12.begin() + luma);

  TestBitmap fromI420(kW, kH);
  TestBitmap fromYV12(kW, kH);
  TestBitmap yv12ReadAsI420(kW, kH);
  decode(Format::kI420, i420, fromI420, GetParam());
  decode(Format::kYV12, yv12, fromYV12, GetParam());
  decode(Format::kI420, yv12, yv12ReadAsI420, GetParam());
  EXPECT_TRUE(samePixels(fromYV12, fromI420));
  EXPECT_FALSE(samePixels(yv12ReadAsI420, fromI420));  // the planes do differ
}

// The bytes each pixel comes from, at sizes that leave a rest after the SIMD blocks and at odd
// sizes. Pixel (x, r) of a planar frame takes luma byte r * 2 * (W / 2) + x (rows follow each
// other without a gap, so for an odd W they drift from multiples of W) and chroma byte
// (r / 2) * (W / 2) + x / 2 of each plane; a packed frame's pixel pair i of row r is group
// r * (W / 2) + i. The last column of an odd width and, for planar frames, the last row of an
// odd height are left untouched, like the row padding.
struct SizeCase {
  int w, h;
};

const SizeCase kSizes[] = {{1, 1},  {1, 4},   {2, 1},   {2, 2},   {3, 3},   {4, 3},   {5, 7},
                           {31, 2}, {32, 4},  {33, 5},  {63, 3},  {64, 2},  {65, 4},  {66, 6},
                           {95, 5}, {127, 4}, {128, 3}, {129, 9}, {190, 2}, {641, 3}, {642, 5}};

std::array<BYTE, 3> expectedPixel(Format format, const std::vector<BYTE>& frame, int w, int h,
                                  int x, int r) {
  const int pairs = w / 2;
  if (format == Format::kYUY2) {
    const BYTE* group = frame.data() + 4 * (r * pairs + x / 2);
    return tableColour(group[x % 2 == 0 ? 0 : 2], group[1], group[3]);
  }
  const BYTE* first = frame.data() + w * h;
  const BYTE* second = first + w * h / 4;
  const int chroma = r / 2 * pairs + x / 2;
  const BYTE y = frame[r * 2 * pairs + x];
  return format == Format::kYV12 ? tableColour(y, second[chroma], first[chroma])
                                 : tableColour(y, first[chroma], second[chroma]);
}

TEST_P(YuvPathTest, EachPixelComesFromItsSamplesAndOddRestsStayUntouched) {
  unsigned seed = 1;
  for (Format format : {Format::kI420, Format::kYV12, Format::kYUY2}) {
    for (const SizeCase& size : kSizes) {
      SCOPED_TRACE(::testing::Message() << formatName(format) << " " << size.w << "x" << size.h);
      const std::vector<BYTE> frame = randomBytes(
          format == Format::kYUY2 ? yuy2Size(size.w, size.h) : i420Size(size.w, size.h), seed++);
      TestBitmap bitmap(size.w, size.h);
      decode(format, frame, bitmap, GetParam());
      const int convertedWidth = size.w / 2 * 2;
      const int convertedHeight = format == Format::kYUY2 ? size.h : size.h / 2 * 2;
      for (int r = 0; r < size.h; ++r) {
        for (int x = 0; x < size.w; ++x) {
          const bool converted = x < convertedWidth && r < convertedHeight;
          const std::array<BYTE, 3> expected =
              converted ? expectedPixel(format, frame, size.w, size.h, x, r)
                        : std::array<BYTE, 3>{kUntouched, kUntouched, kUntouched};
          ASSERT_EQ(bitmap.pixel(x, r), expected) << "pixel " << x << "," << r;
        }
        const BYTE* row = bitmap.pixels.data() + r * bitmap.rowBytes;
        for (std::ptrdiff_t b = 3 * size.w; b < bitmap.rowBytes; ++b)
          ASSERT_EQ(row[b], kUntouched) << "padding of memory row " << r;
      }
    }
  }
}

TEST_P(YuvPathTest, TopDownBitmapGetsTheSameRowsInReverseMemoryOrder) {
  constexpr int kW = 100;
  constexpr int kH = 4;
  for (Format format : {Format::kI420, Format::kYUY2}) {
    SCOPED_TRACE(formatName(format));
    const std::vector<BYTE> frame =
        randomBytes(format == Format::kYUY2 ? yuy2Size(kW, kH) : i420Size(kW, kH), 99);
    TestBitmap bottomUp(kW, kH);
    decode(format, frame, bottomUp, GetParam());
    std::vector<BYTE> topDown(bottomUp.pixels.size(), kUntouched);
    if (format == Format::kYUY2) {
      unpackYUY2Frame(preparedTables(), frame.data(), kW, kH, topDown.data(), bottomUp.rowBytes,
                      GetParam());
    } else {
      unpackI420Frame(preparedTables(), frame.data(), kW, kH, false, topDown.data(),
                      bottomUp.rowBytes, GetParam());
    }
    for (int r = 0; r < kH; ++r) {
      const auto topDownRow = topDown.begin() + r * bottomUp.rowBytes;
      const auto bottomUpRow = bottomUp.pixels.begin() + (kH - 1 - r) * bottomUp.rowBytes;
      EXPECT_TRUE(std::equal(topDownRow, topDownRow + bottomUp.rowBytes, bottomUpRow)) << r;
    }
  }
}

// The SIMD paths against the table-driven one over random frames, including widths that are no
// multiple of the SIMD blocks (16, 32 and 64 pixels) and tiny ones.
TEST_P(YuvFastPathTest, RandomFramesDecodeLikeTheTableDrivenPath) {
  const SizeCase sizes[] = {{640, 480}, {1282, 9}, {1918, 7}, {1921, 11}, {354, 289},
                            {15, 6},    {17, 3},   {47, 5},   {48, 2},    {49, 4}};
  unsigned seed = 1000;
  for (Format format : {Format::kI420, Format::kYV12, Format::kYUY2}) {
    for (const SizeCase& size : sizes) {
      SCOPED_TRACE(::testing::Message() << formatName(format) << " " << size.w << "x" << size.h);
      const std::vector<BYTE> frame = randomBytes(
          format == Format::kYUY2 ? yuy2Size(size.w, size.h) : i420Size(size.w, size.h), seed++);
      TestBitmap reference(size.w, size.h);
      TestBitmap fast(size.w, size.h);
      decode(format, frame, reference, YuvPath::kScalar);
      decode(format, frame, fast, GetParam());
      ASSERT_TRUE(samePixels(fast, reference));
    }
  }
}

// Every (Y, U, V) triple, each luma value in both positions of its pixel pair, in strips of a
// 2048 x 8192 packed frame.
TEST_P(YuvFastPathTest, EveryYuy2SampleTripleDecodesLikeTheTableDrivenPath) {
  constexpr int kW = 2048;
  constexpr int kStripRows = 512;
  constexpr int kPairsPerChroma = 128;  // Y0 = 2k and Y1 = 2k + 1 for k = 0..127
  std::vector<BYTE> frame(yuy2Size(kW, kStripRows));
  for (int strip = 0; strip < 16; ++strip) {
    for (std::size_t g = 0; g < frame.size() / 4; ++g) {
      const std::size_t pair = strip * frame.size() / 4 + g;
      const std::size_t chroma = pair / kPairsPerChroma;
      const BYTE y0 = static_cast<BYTE>(2 * (pair % kPairsPerChroma));
      frame[4 * g] = y0;
      frame[4 * g + 1] = static_cast<BYTE>(chroma >> 8);
      frame[4 * g + 2] = static_cast<BYTE>(y0 + 1);
      frame[4 * g + 3] = static_cast<BYTE>(chroma & 0xFF);
    }
    TestBitmap reference(kW, kStripRows);
    TestBitmap fast(kW, kStripRows);
    decode(Format::kYUY2, frame, reference, YuvPath::kScalar);
    decode(Format::kYUY2, frame, fast, GetParam());
    ASSERT_TRUE(samePixels(fast, reference)) << "strip " << strip;
  }
}

// Every (Y, U, V) triple in strips of a 4096 x 4096 planar frame: chroma sample c carries the
// pair (U, V) = (c / 256 % 256, c % 256) and its four pixels four consecutive luma values.
TEST_P(YuvFastPathTest, EveryI420SampleTripleDecodesLikeTheTableDrivenPath) {
  constexpr int kW = 4096;
  constexpr int kStripRows = 256;
  constexpr int kChromaW = kW / 2;
  constexpr int kChromaRows = kStripRows / 2;
  std::vector<BYTE> frame(i420Size(kW, kStripRows));
  BYTE* u = frame.data() + kW * kStripRows;
  BYTE* v = u + kW * kStripRows / 4;
  for (int strip = 0; strip < 16; ++strip) {
    for (int cy = 0; cy < kChromaRows; ++cy) {
      for (int cx = 0; cx < kChromaW; ++cx) {
        const int c = (strip * kChromaRows + cy) * kChromaW + cx;
        u[cy * kChromaW + cx] = static_cast<BYTE>(c >> 8);
        v[cy * kChromaW + cx] = static_cast<BYTE>(c);
        const int luma = 4 * (c >> 16);
        frame[2 * cy * kW + 2 * cx] = static_cast<BYTE>(luma);
        frame[2 * cy * kW + 2 * cx + 1] = static_cast<BYTE>(luma + 1);
        frame[(2 * cy + 1) * kW + 2 * cx] = static_cast<BYTE>(luma + 2);
        frame[(2 * cy + 1) * kW + 2 * cx + 1] = static_cast<BYTE>(luma + 3);
      }
    }
    TestBitmap reference(kW, kStripRows);
    TestBitmap fast(kW, kStripRows);
    decode(Format::kI420, frame, reference, YuvPath::kScalar);
    decode(Format::kI420, frame, fast, GetParam());
    ASSERT_TRUE(samePixels(fast, reference)) << "strip " << strip;
  }
}

TEST(YuvPathSelectionTest, FastestPathIsSupportedAndScalarAlwaysIs) {
  EXPECT_TRUE(yuvPathSupported(YuvPath::kScalar));
  EXPECT_TRUE(yuvPathSupported(fastestYuvPath()));
  if (yuvPathSupported(YuvPath::kSsse3)) {
    EXPECT_NE(fastestYuvPath(), YuvPath::kScalar);
  }
  if (yuvPathSupported(YuvPath::kAvx2)) {
    EXPECT_NE(fastestYuvPath(), YuvPath::kSsse3);
  }
}

TEST(YuvPathSelectionTest, SettingNamesASupportedPathOrFallsBackToTheFastest) {
  for (YuvPath path : kAllYuvPaths) {
    SCOPED_TRACE(yuvPathName(path));
    EXPECT_EQ(yuvPathNamed(yuvPathName(path)), path);
    EXPECT_EQ(yuvPathForSetting(yuvPathName(path)),
              yuvPathSupported(path) ? path : fastestYuvPath());
  }
  for (const char* setting : {static_cast<const char*>(nullptr), "", "AVX2", "sse2", "avx2 "}) {
    SCOPED_TRACE(setting == nullptr ? "unset" : setting);
    EXPECT_EQ(yuvPathNamed(setting), std::nullopt);
    EXPECT_EQ(yuvPathForSetting(setting), fastestYuvPath());
  }
}

}  // namespace
