// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the 24-bit to 32-bit row conversions on every instruction set level this processor
// runs: each pixel, in order and mirrored, at widths around the vector steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/vcl/pixel_rows.h"

namespace {

constexpr std::uint8_t kGuard = 0x5A;
constexpr int kGuardBytes = 32;

class PixelRowsTest : public ::testing::TestWithParam<PixelRowPath> {
 protected:
  void SetUp() override {
    if (!pixelRowPathSupported(GetParam()))
      GTEST_SKIP() << "processor lacks " << pixelRowPathName(GetParam());
  }
};

std::string pathName(const ::testing::TestParamInfo<PixelRowPath>& info) {
  return pixelRowPathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, PixelRowsTest, ::testing::ValuesIn(kAllPixelRowPaths), pathName);

// A source row of exactly 3 * count bytes (a read past it is a heap overflow under
// AddressSanitizer) and a destination with guard bytes on both sides, `shift` bytes further
// into its buffer (the streamed row's stores depend on the destination's alignment).
struct Rows {
  explicit Rows(int count, unsigned seed, int shift = 0)
      : count(count),
        shift(shift),
        src(3 * static_cast<std::size_t>(count)),
        dst(4 * static_cast<std::size_t>(count) + 2 * kGuardBytes + std::size_t(shift), kGuard) {
    std::mt19937 random(seed);
    for (std::uint8_t& b : src)
      b = static_cast<std::uint8_t>(random());
  }
  std::uint8_t* out() { return dst.data() + kGuardBytes + shift; }
  // Blue, green, red, alpha of destination pixel i.
  std::vector<std::uint8_t> outPixel(int i) const {
    const auto p = dst.begin() + kGuardBytes + shift + 4 * i;
    return {p, p + 4};
  }
  std::vector<std::uint8_t> srcPixel(int i) const {
    return {src[3 * i], src[3 * i + 1], src[3 * i + 2], 0xFF};
  }
  bool guardsUntouched() const {
    const auto guard = [](std::uint8_t b) { return b == kGuard; };
    return std::all_of(dst.begin(), dst.begin() + kGuardBytes + shift, guard) &&
           std::all_of(dst.end() - kGuardBytes, dst.end(), guard);
  }

  int count;
  int shift;
  std::vector<std::uint8_t> src;
  std::vector<std::uint8_t> dst;
};

std::vector<int> widths() {
  std::vector<int> w;
  for (int i = 0; i <= 40; ++i)
    w.push_back(i);
  for (int i : {63, 64, 65, 639, 640, 1279, 1920, 1921})
    w.push_back(i);
  return w;
}

TEST_P(PixelRowsTest, PlainRowTakesEachPixelInOrderWithFullAlpha) {
  for (int count : widths()) {
    SCOPED_TRACE(count);
    Rows rows(count, static_cast<unsigned>(count));
    bgrRowConverters(GetParam()).plain(rows.out(), rows.src.data(), count);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(rows.outPixel(i), rows.srcPixel(i)) << "pixel " << i;
    EXPECT_TRUE(rows.guardsUntouched());
  }
}

// Every destination position modulo 32 bytes, and one off the 4-byte grid.
TEST_P(PixelRowsTest, StreamedRowWritesWhatThePlainRowWritesAtEveryAlignment) {
  for (const int shift : {0, 4, 8, 12, 16, 20, 24, 28, 1})
    for (int count : widths()) {
      SCOPED_TRACE(testing::Message() << count << " pixels, shifted " << shift);
      Rows rows(count, 2000u + static_cast<unsigned>(count), shift);
      bgrRowConverters(GetParam()).plainStreamed(rows.out(), rows.src.data(), count);
      finishStreamedRows();
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(rows.outPixel(i), rows.srcPixel(i)) << "pixel " << i;
      EXPECT_TRUE(rows.guardsUntouched());
    }
}

TEST_P(PixelRowsTest, MirroredRowTakesEachPixelFromTheOtherEnd) {
  for (int count : widths()) {
    SCOPED_TRACE(count);
    Rows rows(count, 1000u + static_cast<unsigned>(count));
    bgrRowConverters(GetParam()).mirrored(rows.out(), rows.src.data(), count);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(rows.outPixel(i), rows.srcPixel(count - 1 - i)) << "pixel " << i;
    EXPECT_TRUE(rows.guardsUntouched());
  }
}

TEST(PixelRowsSelectionTest, ScalarAlwaysRunsAndTheDefaultIsTheFastest) {
  EXPECT_TRUE(pixelRowPathSupported(PixelRowPath::kScalar));
  PixelRowPath fastest = PixelRowPath::kScalar;
  for (PixelRowPath path : kAllPixelRowPaths) {
    if (pixelRowPathSupported(path)) fastest = path;
  }
  EXPECT_EQ(bgrRowConverters().plain, bgrRowConverters(fastest).plain);
  EXPECT_EQ(bgrRowConverters().mirrored, bgrRowConverters(fastest).mirrored);
}

}  // namespace
