// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// vivid's default picture, 75 % colour bars, and the check of the bars in a decoded picture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

struct Bar {
  const char* name;
  int r, g, b;
};

// vivid's default picture: 75% colour bars, left to right.
constexpr Bar kBars[] = {{"white", 191, 191, 191}, {"yellow", 191, 191, 0},  {"cyan", 0, 191, 191},
                         {"green", 0, 191, 0},     {"magenta", 191, 0, 191}, {"red", 191, 0, 0},
                         {"blue", 0, 0, 191},      {"black", 0, 0, 0}};

// A bar as vivid's GREY shows: vivid sends the bar's full-range Rec. 709 luma, which the
// decoders, given it as the luma of I420, read as limited range (16 black, 235 white).
inline Bar greyOf(const Bar& bar) {
  const double luma = 0.2126 * bar.r + 0.7152 * bar.g + 0.0722 * bar.b;
  const int shown = std::clamp(int(std::lround((luma - 16) * 255 / 219)), 0, 255);
  return Bar{bar.name, shown, shown, shown};
}

// Checks the bars (in grey for a camera that sends luma only) of a blue, green, red picture
// in its row an eighth of the height above the bottom (vivid writes text over the upper part).
// `bottomRow` is the picture's bottom row and `stride` the step from a row to the one above it
// (negative for a picture stored top-down).
inline void expectColourBars(const std::uint8_t* bottomRow, int width, int height, int stride,
                             const std::string& what, bool grey = false) {
  const std::uint8_t* row = bottomRow + std::ptrdiff_t(height / 8) * stride;
  for (int k = 0; k < 8; ++k) {
    const std::uint8_t* p = row + 3 * ((2 * k + 1) * width / 16);
    const Bar bar = grey ? greyOf(kBars[k]) : kBars[k];
    // YUV rounding moves a channel by a few steps.
    EXPECT_NEAR(bar.b, p[0], 6) << what << ", " << bar.name << " bar, blue";
    EXPECT_NEAR(bar.g, p[1], 6) << what << ", " << bar.name << " bar, green";
    EXPECT_NEAR(bar.r, p[2], 6) << what << ", " << bar.name << " bar, red";
  }
}
