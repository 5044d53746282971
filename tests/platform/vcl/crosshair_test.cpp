// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the red cross-hair drawn into a frame: lines along the centre, circles of radius
// H/8, 2H/8 and 3H/8, and small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/vcl/bitmap.h"
#include "tests/support/canvas_cross_hair.h"

namespace {

constexpr TColor kGrey = RGB(90, 90, 90);

class CrossHairTest : public ::testing::Test {
 protected:
  static constexpr int W = 640, H = 480;
  void SetUp() override {
    bmp_.SetSize(W, H);
    bmp_.Canvas()->Brush()->SetColor(kGrey);
    bmp_.Canvas()->FillRect(Rect(0, 0, W, H));
    drawCanvasCrossHair(bmp_.Canvas(), W, H);
  }
  bool red(int x, int y) { return bmp_.Canvas()->Pixels(x, y) == clRed; }
  // The pixel at distance d from the centre (320, 240) in direction `degrees`.
  bool redAt(double d, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return red(static_cast<int>(std::floor(320 + d * std::cos(a))),
               static_cast<int>(std::floor(240 + d * std::sin(a))));
  }
  TBitmap bmp_;
};

TEST_F(CrossHairTest, LinesRunThreePixelsWideAlongTheCentre) {
  for (int x = 0; x < W; ++x) {
    for (int y : {239, 240, 241})
      ASSERT_TRUE(red(x, y)) << x << "," << y;
  }
  for (int y = 0; y < H; ++y) {
    for (int x : {319, 320, 321})
      ASSERT_TRUE(red(x, y)) << x << "," << y;
  }
  for (int x : {5, 634}) {  // beyond the largest circle
    EXPECT_FALSE(red(x, 238));
    EXPECT_FALSE(red(x, 242));
  }
  for (int y : {5, 474}) {
    EXPECT_FALSE(red(318, y));
    EXPECT_FALSE(red(322, y));
  }
}

TEST_F(CrossHairTest, CirclesHaveRadiiSixtyOneHundredTwentyAndOneHundredEighty) {
  for (const int r : {60, 120, 180}) {
    // Directions away from the lines; the outline lies just inside radius r.
    for (double deg = 20; deg < 360; deg += 10) {
      if (std::fmod(deg, 90) < 20 || std::fmod(deg, 90) > 70) continue;
      EXPECT_TRUE(redAt(r - 1.5, deg)) << "r " << r << " at " << deg;
      EXPECT_FALSE(redAt(r + 2, deg)) << "r " << r << " at " << deg;
      EXPECT_FALSE(redAt(r - 6, deg)) << "r " << r << " at " << deg;
    }
  }
  EXPECT_FALSE(redAt(30, 45));   // inside the smallest circle
  EXPECT_FALSE(redAt(200, 45));  // outside the largest
}

TEST_F(CrossHairTest, LargestCircleTouchesItsBoxWithoutLeavingIt) {
  // Red pixels off the lines' bands belong to circles; the outermost is the box
  // (140, 60)-(500, 420), of which columns 140..499 and rows 60..419 are inside.
  int minX = W, maxX = -1, minY = H, maxY = -1;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (std::abs(y - 240) <= 1 || std::abs(x - 320) <= 1 || !red(x, y)) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  EXPECT_EQ(minX, 140);
  EXPECT_EQ(maxX, 499);
  EXPECT_EQ(minY, 60);
  EXPECT_EQ(maxY, 419);
}

TEST(CrossHairSmall, PictureUnderEightRowsGetsLinesOnly) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{16, 5}, Case{640, 7}, Case{3, 2}, Case{1, 1}, Case{0, 0}}) {
    TBitmap bmp;
    bmp.SetSize(c.width, c.height);
    bmp.Canvas()->Brush()->SetColor(kGrey);
    bmp.Canvas()->FillRect(Rect(0, 0, c.width, c.height));
    drawCanvasCrossHair(bmp.Canvas(), c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool onLine = std::abs(y - c.height / 2) <= 1 || std::abs(x - c.width / 2) <= 1;
        ASSERT_EQ(bmp.Canvas()->Pixels(x, y), onLine ? clRed : kGrey)
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
