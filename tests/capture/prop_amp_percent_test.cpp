// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the percent arithmetic of amplifier values.
#include "capture/prop_amp_percent.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct PercentOfCase {
  LONG min, max, step, actual;
  // Empty where Min equals Max, since the range is the divisor.
  std::optional<std::int32_t> percent;
};

class PercentOfTest : public ::testing::TestWithParam<PercentOfCase> {};

// The expected value is (actual - min) * 100 / (max - min), rounded: 128 in 0..255 is 12800 / 255
// = 50.196, so 50. The fourth member, the default, is passed as 0.
TEST_P(PercentOfTest, RoundsToNearestWithTiesToEven) {
  const PercentOfCase& c = GetParam();
  EXPECT_EQ(propAmpPercentOf({c.min, c.max, c.step, 0}, c.actual), c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PercentOfTest,
    ::testing::Values(PercentOfCase{0, 200, 1, 1, 0},     // 0.5 -> 0
                      PercentOfCase{0, 200, 1, 3, 2},     // 1.5 -> 2
                      PercentOfCase{0, 200, 1, 5, 2},     // 2.5 -> 2
                      PercentOfCase{0, 255, 1, 128, 50},  // 50.196
                      PercentOfCase{0, 255, 1, 255, 100}, PercentOfCase{-10, 10, 1, -10, 0},
                      PercentOfCase{-10, 10, 3, 0, 50},
                      PercentOfCase{0, 255, 1, 300, 118},       // beyond the maximum: no clamping
                      PercentOfCase{5, 5, 1, 5, std::nullopt},  // would divide by zero
                      PercentOfCase{5, 5, 0, 5, std::nullopt},
                      PercentOfCase{0, 10, 0, 5, 50},  // the step is not used here
                      PercentOfCase{INT32_MIN, INT32_MAX, 1, INT32_MAX, 100},
                      PercentOfCase{INT32_MIN, INT32_MAX, 0, 0, 0}));

struct ValueOfCase {
  LONG min, max, step, def;
  // Values outside 0..100 are not clamped but select the default.
  std::int32_t percent;
  std::optional<LONG> value;
};

class ValueOfPercentTest : public ::testing::TestWithParam<ValueOfCase> {};

// The percentage of the range is rounded first, then cut down to whole steps, then Min is added.
// For -10..10 with step 3, 50 percent is 10, which holds 3 steps or 9, giving -1. Converting back
// is therefore not exact: -1 is 45 percent of that range.
TEST_P(ValueOfPercentTest, ScalesRoundsAndSnapsToTheStep) {
  const ValueOfCase& c = GetParam();
  EXPECT_EQ(propAmpValueOfPercent({c.min, c.max, c.step, c.def}, c.percent), c.value);
}

// The percent is checked before the step is used, so a step of 0 gives no value at 50 percent but
// still gives the default at 101 or -1.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueOfPercentTest,
    ::testing::Values(ValueOfCase{0, 255, 1, 0, 50, 128},  // 127.5 -> 128 (ties to even)
                      ValueOfCase{0, 255, 1, 0, 30, 76},   // 76.5 -> 76
                      ValueOfCase{0, 255, 1, 0, 10, 26},   // 25.5 -> 26
                      ValueOfCase{0, 255, 1, 0, 0, 0}, ValueOfCase{0, 255, 1, 0, 100, 255},
                      ValueOfCase{0, 200, 20, 0, 25, 40},   // 50 -> 40
                      ValueOfCase{-10, 10, 3, 0, 50, -1},   // 10 -> 9, + min
                      ValueOfCase{-10, 10, 3, 0, 10, -10},  // 2 -> 0, + min
                      ValueOfCase{0, 255, 1, 77, 101, 77}, ValueOfCase{0, 255, 1, 77, -1, 77},
                      ValueOfCase{5, 5, 1, 9, 50, 5},  // an empty range: 0 steps above Min
                      ValueOfCase{0, 10, 0, 5, 50, std::nullopt},  // would divide by zero
                      ValueOfCase{0, 10, 0, 5, 101, 5},            // the default needs no division
                      ValueOfCase{5, 5, 0, 9, -1, 9}));

}  // namespace
