// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Exact 16-bit forms of the colour conversion tables that the SSSE3 and AVX2 converters evaluate.
#pragma once

#include <cstdint>

// A channel of a pixel is the clip-table read of (ValueY_298[y] + C) / 256, where C is the
// chroma table sum of its channel. Each table sum here is split as C = 256 * H + L, with H a
// small linear term and L in 0..54804, and ValueY_298[y] = 256 * y + t(y) with t in 0..10731.
// Then t + L stays below 65536 and the channel is clamp(y + H + ((t + L) >> 8)): the whole
// computation fits in 16-bit lanes.
//
// t and each L come from one multiplication of a scaled sample by a constant, keeping the
// high half of the product: the constants were found by an exhaustive search over every sample
// value, and the tests check every value again.
namespace yuv_simd_forms {

// t(y) = ValueY_298[y] - 256 * y = (46 * y * 29977 + 2^14) >> 15: the rounding high-half
// multiplication of signed 16-bit lanes (pmulhrsw) of 46 * y.
inline constexpr int kLumaScale = 46;
inline constexpr int kLumaFactor = 29977;

// L(x) = ((scale * x + offset) mod 2^16) * factor >> 16: the unsigned high-half multiplication
// (pmulhuw) of a 16-bit lane.
struct HighProduct {
  int scale;
  int offset;
  int factor;
};

// ValueU_516[u] = 256 * (2u + kBlueH) + kBlue(u)
inline constexpr int kBlueH = -373;
inline constexpr HighProduct kBlue{8, 44638, 36144};
// ValueV_409[v] = 256 * (v + kRedH) + kRed(v)
inline constexpr int kRedH = -224;
inline constexpr HighProduct kRed{204, 370, 49018};
// ValueU_100[u] + ValueV_208[v] = 256 * (-v) + kGreenU(u) + kGreenV(v)
inline constexpr HighProduct kGreenU{-116, 30560, 56661};
inline constexpr HighProduct kGreenV{64, 11077, 49029};

// The largest L for which t + L stays below 65536.
inline constexpr int kLargestL = 65535 - 10731;

// The same arithmetic on plain integers, for the tests.
constexpr int lumaTerm(int y) {
  return (kLumaScale * y * kLumaFactor + (1 << 14)) >> 15;
}
constexpr int highProduct(const HighProduct& f, int x) {
  const std::uint32_t lane = static_cast<std::uint16_t>(f.scale * x + f.offset);
  return static_cast<int>((lane * static_cast<std::uint32_t>(f.factor)) >> 16);
}

}  // namespace yuv_simd_forms
