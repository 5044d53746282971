// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the filtered scaling: the fitted rectangle, the area filter's taps, exact pixels of
// small pictures (reduced, enlarged, mirrored, clipped), and every instruction set level
// writing the scalar level's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/vcl/scale_pixels.h"

namespace {

struct FitCase {
  int width, height, boxWidth, boxHeight;
  TRect expected;
};

class FitRectTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRectTest, LargestRectangleOfThePicturesShapeCentredInTheBox) {
  const FitCase& c = GetParam();
  const TRect r = fitRect(c.width, c.height, c.boxWidth, c.boxHeight);
  EXPECT_EQ(r.Left, c.expected.Left);
  EXPECT_EQ(r.Top, c.expected.Top);
  EXPECT_EQ(r.Right, c.expected.Right);
  EXPECT_EQ(r.Bottom, c.expected.Bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitRectTest,
    ::testing::Values(
        // Reduced, wider than the box: bands above and below (1080 * 784 / 1920 = 441).
        FitCase{1920, 1080, 784, 507, Rect(0, 33, 784, 474)},
        // Enlarged, narrower than the box: bands left and right (507 * 4 / 3 = 676).
        FitCase{640, 480, 784, 507, Rect(54, 0, 730, 507)},
        // The box's own shape: no band.
        FitCase{1568, 1014, 784, 507, Rect(0, 0, 784, 507)},
        FitCase{1920, 1080, 960, 540, Rect(0, 0, 960, 540)},
        // Odd sizes: 1000 * 320 / 240 = 666.7 rounds up, the odd margin's extra pixel right.
        FitCase{320, 240, 1000, 500, Rect(166, 0, 833, 500)},
        FitCase{3, 5, 10, 10, Rect(2, 0, 8, 10)}, FitCase{5, 3, 9, 9, Rect(0, 2, 9, 7)},
        // A sliver keeps one pixel.
        FitCase{1000, 1, 10, 10, Rect(0, 4, 10, 5)},
        // Nothing to fit.
        FitCase{0, 0, 784, 507, Rect(0, 0, 0, 0)}, FitCase{320, 240, 0, 507, Rect(0, 0, 0, 0)}));

struct AxisCase {
  int source, dest;
  std::vector<int> first;
  std::vector<int> weights;  // dest * taps
};

class ScaleAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ScaleAxisTest, WeightsAreTheOverlapsRoundedToSixtyFourths) {
  const AxisCase& c = GetParam();
  ScaleAxis axis;
  makeScaleAxis(c.source, c.dest, false, axis);
  EXPECT_EQ(axis.first, c.first);
  EXPECT_EQ(std::vector<int>(axis.weights.begin(), axis.weights.end()), c.weights);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleAxisTest,
                         ::testing::Values(
                             // Halved: each pixel the mean of two.
                             AxisCase{4, 2, {0, 2}, {32, 32, 32, 32}},
                             // The same size: each pixel itself, the second tap unused.
                             AxisCase{3, 3, {0, 1, 1}, {64, 0, 64, 0, 0, 64}},
                             // Three onto two: 1 + 1/2 and 1/2 + 1 of a source pixel.
                             AxisCase{3, 2, {0, 1}, {43, 21, 21, 43}},
                             // Doubled: each source pixel twice.
                             AxisCase{2, 4, {0, 0, 0, 0}, {64, 0, 64, 0, 0, 64, 0, 64}},
                             // Two onto three: the middle one straddles both.
                             AxisCase{2, 3, {0, 0, 0}, {64, 0, 32, 32, 0, 64}},
                             // Five onto one: all five, then one unused tap.
                             AxisCase{5, 1, {0}, {13, 13, 12, 13, 13, 0}}));

TEST(ScaleAxisTest, EveryPixelsWeightsAddUpAndItsTapsStayInsideThePicture) {
  for (int source : {1, 2, 3, 7, 64, 639, 1080, 1920}) {
    for (int dest : {1, 2, 5, 8, 33, 507, 540, 784, 2000}) {
      for (bool reversed : {false, true}) {
        ScaleAxis axis;
        makeScaleAxis(source, dest, reversed, axis);
        ASSERT_EQ(axis.taps % 2, 0);
        for (int d = 0; d < dest; ++d) {
          int sum = 0;
          for (int k = 0; k < axis.taps; ++k)
            sum += axis.weights[static_cast<std::size_t>(d) * axis.taps + k];
          ASSERT_EQ(sum, kScaleWeightTotal) << source << " onto " << dest << " at " << d;
          ASSERT_GE(axis.first[d], 0);
          ASSERT_LE(axis.first[d] + axis.taps, std::max(source, axis.taps))
              << source << " onto " << dest << " at " << d;
        }
      }
    }
  }
}

// A 24-bit picture, top row first in memory, or bottom-up like a bitmap.
struct Picture {
  Picture(int width, int height, PixelLayout layout = PixelLayout::kBgr24, bool bottomUp = false)
      : width(width), height(height), layout(layout), bottomUp(bottomUp) {
    const int bpp = layout == PixelLayout::kBgr24 ? 3 : 4;
    stride = (width * bpp + 3) / 4 * 4;
    bytes.assign(static_cast<std::size_t>(stride) * height, 0);
  }
  PixelSurface surface() {
    return PixelSurface{bytes.data(), width, height, stride, layout, bottomUp};
  }
  std::uint8_t* pixel(int x, int y) {
    return surface().row(y) + x * (layout == PixelLayout::kBgr24 ? 3 : 4);
  }
  void set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::uint8_t* p = pixel(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  std::vector<int> bgr(int x, int y) {
    const std::uint8_t* p = pixel(x, y);
    return {p[0], p[1], p[2]};
  }
  void randomise(unsigned seed) {
    std::mt19937 random(seed);
    for (std::uint8_t& b : bytes)
      b = static_cast<std::uint8_t>(random());
  }

  int width, height;
  PixelLayout layout;
  bool bottomUp;
  int stride = 0;
  std::vector<std::uint8_t> bytes;
};

class ScalePixelsTest : public ::testing::TestWithParam<ScaleRowPath> {
 protected:
  void SetUp() override {
    if (!scaleRowPathSupported(GetParam()))
      GTEST_SKIP() << "processor lacks " << scaleRowPathName(GetParam());
  }
  void scale(Picture& dst, const TRect& rect, Picture& src) {
    ScaleTables tables;
    scalePixels(dst.surface(), rect, src.surface(), tables, scaleRows(GetParam()));
  }
};

std::string pathName(const ::testing::TestParamInfo<ScaleRowPath>& info) {
  return scaleRowPathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, ScalePixelsTest, ::testing::ValuesIn(kAllScaleRowPaths),
                         pathName);

// A 4 x 2 picture halved: each pixel is the mean of a 2 x 2 block, rounded down the columns
// first ((a + c + 1) >> 1 here), then along the row.
TEST_P(ScalePixelsTest, HalvingAveragesEachBlockOfFour) {
  Picture src(4, 2, PixelLayout::kBgr24, true);
  const std::uint8_t top[4][3] = {{0, 100, 255}, {10, 100, 255}, {200, 0, 1}, {201, 255, 2}};
  const std::uint8_t bottom[4][3] = {{30, 100, 255}, {41, 101, 254}, {200, 255, 4}, {202, 0, 3}};
  for (int x = 0; x < 4; ++x) {
    src.set(x, 0, top[x][0], top[x][1], top[x][2]);
    src.set(x, 1, bottom[x][0], bottom[x][1], bottom[x][2]);
  }
  Picture dst(4, 3, PixelLayout::kXrgb32);
  scale(dst, Rect(1, 1, 3, 2), src);
  // Columns: (15, 100, 255), (26, 101, 255), (200, 128, 3), (202, 128, 3).
  EXPECT_EQ(dst.bgr(1, 1), (std::vector<int>{21, 101, 255}));
  EXPECT_EQ(dst.bgr(2, 1), (std::vector<int>{201, 128, 3}));
  EXPECT_EQ(dst.pixel(1, 1)[3], 0xFF);
  // Outside the rectangle nothing changes.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      if (y != 1 || x < 1 || x > 2) {
        EXPECT_EQ(dst.bgr(x, y), (std::vector<int>{0, 0, 0})) << x;
      }
}

// Two pixels onto three: the outer ones copy, the middle one is their mean; the same down.
TEST_P(ScalePixelsTest, EnlargingBlendsOnlyWhereAPixelStraddlesTwo) {
  Picture src(2, 1);
  src.set(0, 0, 0, 10, 200);
  src.set(1, 0, 100, 11, 50);
  Picture dst(3, 2, PixelLayout::kXrgb32);
  scale(dst, Rect(0, 0, 3, 2), src);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(dst.bgr(0, y), (std::vector<int>{0, 10, 200}));
    EXPECT_EQ(dst.bgr(1, y), (std::vector<int>{50, 11, 125}));  // 10.5 rounds up
    EXPECT_EQ(dst.bgr(2, y), (std::vector<int>{100, 11, 50}));
  }
}

// Every size up and down: a picture of one colour stays that colour, margins untouched.
TEST_P(ScalePixelsTest, OneColourStaysThatColourAtAnySize) {
  for (const auto& [sw, sh, dw, dh] : std::vector<std::array<int, 4>>{
           {1, 1, 7, 5}, {7, 5, 1, 1}, {33, 17, 100, 9}, {640, 480, 13, 11}, {5, 300, 40, 3}}) {
    Picture src(sw, sh, PixelLayout::kBgr24, true);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        src.set(x, y, 17, 250, 131);
    Picture dst(dw + 2, dh + 2, PixelLayout::kXrgb32);
    scale(dst, Rect(1, 1, dw + 1, dh + 1), src);
    int wrong = 0;
    for (int y = 0; y < dh + 2; ++y)
      for (int x = 0; x < dw + 2; ++x) {
        const bool inside = x >= 1 && x <= dw && y >= 1 && y <= dh;
        if (dst.bgr(x, y) != (inside ? std::vector<int>{17, 250, 131} : std::vector<int>{0, 0, 0}))
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << sw << "x" << sh << " onto " << dw << "x" << dh;
  }
}

// Mirrored, the scaled picture is flipped as a whole: column x shows the unmirrored column
// width - 1 - x, with no column stretched or repeated.
TEST_P(ScalePixelsTest, MirroredIsTheScaledPictureFlipped) {
  Picture src(37, 23);
  src.randomise(7);
  Picture plain(21, 14, PixelLayout::kXrgb32), mirrored(21, 14, PixelLayout::kXrgb32);
  scale(plain, Rect(0, 0, 21, 14), src);
  scale(mirrored, Rect(21, 0, 0, 14), src);
  int wrong = 0;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 21; ++x)
      if (mirrored.bgr(x, y) != plain.bgr(20 - x, y)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// A rectangle partly outside the surface shows the part inside, the same pixels as unclipped;
// a 24-bit surface gets the same pixels as a 32-bit one.
TEST_P(ScalePixelsTest, ClippedAnd24BitTargetsGetTheSamePixels) {
  Picture src(50, 40);
  src.randomise(3);
  Picture whole(30, 20, PixelLayout::kXrgb32);
  scale(whole, Rect(0, 0, 30, 20), src);
  Picture clipped(19, 12, PixelLayout::kXrgb32);  // from an odd column on
  scale(clipped, Rect(-11, -8, 19, 12), src);
  Picture narrow(30, 20, PixelLayout::kBgr24, true);
  scale(narrow, Rect(0, 0, 30, 20), src);
  int wrong = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      if (narrow.bgr(x, y) != whole.bgr(x, y)) ++wrong;
      if (x >= 11 && y >= 8 && clipped.bgr(x - 11, y - 8) != whole.bgr(x, y)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// Any window of the rectangle (a part exposed on screen: on the left, in the middle, on the
// right; mirrored or not) gets the pixels the whole rectangle has there, with tables kept from
// one window to the next.
TEST_P(ScalePixelsTest, AWindowOfTheRectangleGetsTheWholeRectanglesPixels) {
  struct Window {
    int left, top, width, height;
  };
  const Window windows[] = {{0, 0, 9, 7}, {13, 5, 17, 9}, {41, 2, 19, 30}, {59, 31, 1, 1}};
  for (const auto& [sw, sh] : std::vector<std::array<int, 2>>{{150, 90}, {120, 72}, {23, 17}}) {
    Picture src(sw, sh, PixelLayout::kBgr24, true);
    src.randomise(static_cast<unsigned>(sw));
    for (bool mirror : {false, true}) {
      const TRect rect = mirror ? Rect(60, 0, 0, 36) : Rect(0, 0, 60, 36);
      Picture whole(60, 36, PixelLayout::kXrgb32);
      scale(whole, rect, src);
      ScaleTables tables;
      for (const Window& w : windows) {
        Picture part(w.width, w.height, PixelLayout::kXrgb32);
        const TRect moved =
            Rect(rect.Left - w.left, rect.Top - w.top, rect.Right - w.left, rect.Bottom - w.top);
        scalePixels(part.surface(), moved, src.surface(), tables, scaleRows(GetParam()));
        int wrong = 0;
        for (int y = 0; y < w.height; ++y)
          for (int x = 0; x < w.width; ++x)
            if (part.bgr(x, y) != whole.bgr(w.left + x, w.top + y)) ++wrong;
        EXPECT_EQ(wrong, 0) << sw << "x" << sh << (mirror ? " mirrored" : "") << ", window at "
                            << w.left << "," << w.top;
      }
    }
  }
}

// Every level writes the scalar level's bytes: random pictures, odd sizes around the vector
// steps, reduced and enlarged, mirrored or not.
TEST_P(ScalePixelsTest, WritesTheScalarLevelsBytes) {
  if (GetParam() == ScaleRowPath::kScalar) GTEST_SKIP() << "the reference itself";
  for (const auto& [sw, sh, dw, dh] : std::vector<std::array<int, 4>>{{1920, 1080, 960, 540},
                                                                      {1920, 1080, 784, 441},
                                                                      {640, 480, 676, 507},
                                                                      {33, 31, 9, 17},
                                                                      {38, 6, 19, 3},
                                                                      {11, 3, 47, 5},
                                                                      {300, 2, 7, 1},
                                                                      {2, 300, 64, 40}}) {
    Picture src(sw, sh, PixelLayout::kBgr24, true);
    src.randomise(static_cast<unsigned>(sw * 31 + dw));
    for (bool mirror : {false, true}) {
      const TRect rect = mirror ? Rect(dw, 0, 0, dh) : Rect(0, 0, dw, dh);
      Picture expected(dw, dh, PixelLayout::kXrgb32), actual(dw, dh, PixelLayout::kXrgb32);
      ScaleTables tables;
      scalePixels(expected.surface(), rect, src.surface(), tables,
                  scaleRows(ScaleRowPath::kScalar));
      scale(actual, rect, src);
      EXPECT_EQ(actual.bytes, expected.bytes)
          << sw << "x" << sh << " onto " << dw << "x" << dh << (mirror ? " mirrored" : "");
    }
  }
}

}  // namespace
