// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Percent views of a video processing amplifier value: value to percent and percent to value.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/com/types.h"

struct PropAmpRange {
  LONG Min = 0;
  LONG Max = 0;
  LONG Step = 0;
  LONG Default = 0;
};

// (Actual − Min) × 100 ÷ (Max − Min), the differences taken as 32-bit integers, the quotient in
// extended precision rounded to the nearest integer, ties to even. Nothing when Max equals Min,
// where the percent would divide by zero.
std::optional<std::int32_t> propAmpPercentOf(const PropAmpRange& range, LONG Actual);

// The value for a percent: Default for a percent outside 0..100; otherwise (Max − Min) ÷ 100 ×
// percent in extended precision, rounded to a double, then to the nearest integer (ties to
// even), truncated to a multiple of Step, plus Min. Nothing for a percent in 0..100 when Step
// is 0, where the snap to the step would divide by zero.
std::optional<LONG> propAmpValueOfPercent(const PropAmpRange& range, std::int32_t AcPerCent);
