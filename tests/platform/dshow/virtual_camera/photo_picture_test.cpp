// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera's photograph-like picture: deterministic, panning, varied like a photo
// yet smooth, with the frame counters of the test picture.
#include "platform/dshow/virtual_camera/photo_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "platform/dshow/virtual_camera/test_picture.h"

namespace {

// Frames of the photograph-like picture are rendered at one small size and judged by measurement,
// not against a stored image: equal frame numbers give equal bytes, the counter reads back, and
// colours and neighbouring pixels vary within limits. The last test covers the environment
// variable that selects this picture.
constexpr int kW = 320, kH = 240;

std::vector<std::uint8_t> photo(std::uint64_t frame) {
  std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
  renderPhotoPictureRgb(frame, kW, kH, rgb.data());
  return rgb;
}

TEST(PhotoPicture, IsAFunctionOfTheFrameAndCarriesItsCounter) {
  EXPECT_EQ(photo(41), photo(41));
  EXPECT_NE(photo(41), photo(42)) << "the scene pans";
  for (const std::uint64_t frame : {0u, 1u, 77u, 123456u}) {
    const auto rgb = photo(frame);
    EXPECT_EQ(std::uint32_t(frame), readRgbFrameCounter(kW, kH, rgb.data())) << frame;
  }
}

TEST(PhotoPicture, HasManyColoursAndSmallStepsBetweenNeighbours) {
  const auto rgb = photo(5);
  std::set<std::uint32_t> colours;
  long steps = 0, count = 0, flat = 0;
  // The counter's rows at the top and bottom are left out, as their cells would distort the
  // figures for the scene. Each pixel is compared with its right neighbour, p[3] to p[5], so x
  // stops one short of the width.
  for (int y = kCounterRows; y < kH - kCounterRows; ++y)
    for (int x = 0; x + 1 < kW; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
      const int step = std::abs(p[0] - p[3]) + std::abs(p[1] - p[4]) + std::abs(p[2] - p[5]);
      steps += step;
      flat += step == 0;
      ++count;
    }
  EXPECT_GT(colours.size(), 5000u) << "not flat colour areas";
  EXPECT_LT(steps / count, 40) << "smooth, not pure noise";
  // Fewer than one pair in ten may be identical.
  EXPECT_LT(flat * 10, count) << "texture everywhere";
}

TEST(PhotoPicture, IsChosenByTheEnvironment) {
  struct Case {
    const char* value;
    bool photo;
  };
  const Case cases[] = {{nullptr, false}, {"", false}, {"bars", false}, {"photo", true}};
  for (const Case& c : cases) {
    // A null value stands for an unset variable, which is a different case from an empty one.
    if (c.value)
      setenv("TARNELO_VIRTUAL_CAMERA_PICTURE", c.value, 1);
    else
      unsetenv("TARNELO_VIRTUAL_CAMERA_PICTURE");
    EXPECT_EQ(c.photo, photoPictureFromEnvironment()) << (c.value ? c.value : "unset");
  }
  unsetenv("TARNELO_VIRTUAL_CAMERA_PICTURE");
}

}  // namespace
