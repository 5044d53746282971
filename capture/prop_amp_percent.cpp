// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Percent views of a video processing amplifier value, in extended precision.
#include "capture/prop_amp_percent.h"

#include <cmath>
#include <limits>

// The rounding below relies on a 64-bit mantissa: x86-64's extended long double.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the percent arithmetic needs a long double with a 64-bit mantissa");

namespace {

// The device's 32-bit arithmetic: differences wrap as two's complement integers do.
std::int32_t wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

std::optional<std::int32_t> propAmpPercentOf(const PropAmpRange& range, LONG Actual) {
  std::int32_t numerator = wrap32((std::int64_t(Actual) - range.Min) * 100);
  std::int32_t denominator = wrap32(std::int64_t(range.Max) - range.Min);
  if (denominator == 0) return std::nullopt;  // Max equals Min
  // long double carries a 64-bit mantissa on x86-64; nearbyint rounds ties to even in the
  // default rounding mode. |quotient| <= 2^31 fits the 64-bit integer.
  long double q = static_cast<long double>(numerator) / static_cast<long double>(denominator);
  return wrap32(static_cast<std::int64_t>(std::nearbyint(q)));
}

std::optional<LONG> propAmpValueOfPercent(const PropAmpRange& range, std::int32_t AcPerCent) {
  if (AcPerCent < 0 || AcPerCent > 100) return range.Default;
  if (range.Step == 0) return std::nullopt;  // the snap to the step would divide by zero
  std::int32_t span = wrap32(std::int64_t(range.Max) - range.Min);
  // Extended precision first, then rounded to a double: for a span of 255 and 50 % this gives
  // 127.5 (which rounds to 128), where doubles alone would give 127.49999999999999.
  double x = static_cast<double>(static_cast<long double>(span) / 100.0L * AcPerCent);
  std::int64_t v = static_cast<std::int64_t>(std::nearbyint(x));
  v = (v / range.Step) * range.Step;  // truncates toward zero
  return wrap32(v + range.Min);
}
