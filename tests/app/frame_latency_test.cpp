// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frame-rate text with the latency in it.
#include <gtest/gtest.h>

#include "app/frame_latency.h"

namespace {

// Feeds frameRateText a table of rates, skip counts and optional microsecond latencies, and
// compares each whole string.
TEST(FrameRateText, ShowsTheLatencyInWholeMillisecondsWhenOneIsKnown) {
  struct Case {
    double fps;
    std::int32_t skipped;
    std::optional<std::int64_t> latencyUs;
    const char* text;
  };
  // Latency rounds to the nearest millisecond: 12'499 us gives 12, 12'500 gives 13. A known 400 us
  // still prints "0 ms", while nullopt drops the latency part and its comma.
  const Case cases[] = {
      {30.0, 0, 12'000, "30.0 fps, 0 skipped, 12 ms"},
      {29.97, 3, 12'499, "30.0 fps, 3 skipped, 12 ms"},
      {30.0, 0, 12'500, "30.0 fps, 0 skipped, 13 ms"},
      {0.0, 7, 400, "0.0 fps, 7 skipped, 0 ms"},
      {15.0, 0, 1'234'567, "15.0 fps, 0 skipped, 1235 ms"},
      {30.0, 0, std::nullopt, "30.0 fps, 0 skipped"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameRateText(c.fps, c.skipped, c.latencyUs).toStdString(), c.text);
}

}  // namespace
