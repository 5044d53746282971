// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// AVX2 row kernels of the fused pass: the same integer arithmetic as the scalar ones, 16
// samples a step. Colour terms use libjpeg's constants split so that every multiplier fits
// 16 bits: 1.402 = 1 + 26345/65536, 1.772 = 2 - 14942/65536, 0.71414 = 1 - 18734/65536,
// each term rounded as libjpeg rounds it. Compiled with -mavx2; called only when the
// processor has it.
#include <immintrin.h>

#include <array>

#include "platform/jpeg/jpeg_fused_rows.h"

namespace jpeg_fused {

namespace {

__m256i load16(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__m256i loadBytes16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
void store16(std::int16_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

void widenAvx2(const std::uint8_t* src, int n, std::int16_t* dst) {
  int i = 0;
  for (; i + 16 <= n; i += 16)
    store16(dst + i, loadBytes16(src + i));
  for (; i < n; ++i)
    dst[i] = src[i];
}

void columnSumsAvx2(const std::uint8_t* nearRow, const std::uint8_t* farRow, int n,
                    std::int16_t* dst) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a = loadBytes16(nearRow + i);
    const __m256i b = loadBytes16(farRow + i);
    store16(dst + i, _mm256_add_epi16(_mm256_add_epi16(a, _mm256_add_epi16(a, a)), b));
  }
  for (; i < n; ++i)
    dst[i] = static_cast<std::int16_t>(3 * nearRow[i] + farRow[i]);
}

// Reads src[-1 .. n + 15] and writes dst[0 .. 2n + 31]: the buffers are padded for it.
void triangleAvx2(const std::int16_t* src, int n, int evenBias, int oddBias, int shift,
                  std::int16_t* dst) {
  const __m256i even = _mm256_set1_epi16(static_cast<short>(evenBias));
  const __m256i odd = _mm256_set1_epi16(static_cast<short>(oddBias));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int i = 0; i < n; i += 16) {
    const __m256i c = load16(src + i);
    const __m256i c3 = _mm256_add_epi16(c, _mm256_add_epi16(c, c));
    const __m256i e =
        _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, load16(src + i - 1)), even), count);
    const __m256i o =
        _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, load16(src + i + 1)), odd), count);
    const __m256i lo = _mm256_unpacklo_epi16(e, o);
    const __m256i hi = _mm256_unpackhi_epi16(e, o);
    store16(dst + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    store16(dst + 2 * i + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
}

// Two 16-bit multipliers as one pmaddwd operand: `cb` applies to Cb, `cr` to Cr.
__m256i pairFactor(int cb, int cr) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(cr & 0xFFFF) << 16) |
                                            static_cast<unsigned>(cb & 0xFFFF)));
}

// (cb * kCb + cr * kCr + 32768) >> 16 for sixteen pixels, as 16-bit lanes.
__m256i roundedTerm(__m256i pairsLo, __m256i pairsHi, __m256i factor) {
  const __m256i half = _mm256_set1_epi32(1 << 15);
  const __m256i lo =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairsLo, factor), half), 16);
  const __m256i hi =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairsHi, factor), half), 16);
  return _mm256_packs_epi32(lo, hi);
}

// pshufb masks that spread three 16-byte channel vectors over 48 interleaved bytes:
// m[chunk][channel].
struct SpreadMasks {
  alignas(16) std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> m{};
  SpreadMasks() {
    for (int chunk = 0; chunk < 3; ++chunk)
      for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 16; ++i) {
          const int byte = chunk * 16 + i;
          m[chunk][channel][i] =
              byte % 3 == channel ? static_cast<std::uint8_t>(byte / 3) : std::uint8_t{0x80};
        }
  }
};
// Built on first use, not at load time: this file's code runs only on AVX2 processors.
const SpreadMasks& spreadMasks() {
  static const SpreadMasks masks;
  return masks;
}

// The colour terms of sixteen pixels as 16-bit lanes.
struct Rgb16 {
  __m256i r, g, b;
};

// (x * k + 32768) >> 16 for one term, exactly: pmulhw of 2x gives floor(x * k / 32768), and
// (that + 1) >> 1 rounds it as libjpeg does.
__m256i halvedProduct(__m256i twiceX, __m256i k, __m256i one) {
  return _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(twiceX, k), one), 1);
}

[[gnu::always_inline]] inline Rgb16 colour16(__m256i luma, __m256i cb, __m256i cr) {
  const __m256i centre = _mm256_set1_epi16(128);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i xb = _mm256_sub_epi16(cb, centre);
  const __m256i xr = _mm256_sub_epi16(cr, centre);
  const __m256i xb2 = _mm256_add_epi16(xb, xb);
  const __m256i xr2 = _mm256_add_epi16(xr, xr);
  const __m256i r = _mm256_add_epi16(_mm256_add_epi16(luma, xr),
                                     halvedProduct(xr2, _mm256_set1_epi16(26345), one));
  const __m256i b = _mm256_add_epi16(_mm256_add_epi16(luma, xb2),
                                     halvedProduct(xb2, _mm256_set1_epi16(-14942), one));
  // Green's term sums two products before it rounds: pmaddwd on (Cb, Cr) pairs.
  const __m256i kG = pairFactor(-22554, 18734);
  const __m256i g = _mm256_sub_epi16(
      _mm256_add_epi16(
          luma, roundedTerm(_mm256_unpacklo_epi16(xb, xr), _mm256_unpackhi_epi16(xb, xr), kG)),
      xr);
  return {r, g, b};
}

// Thirty-two pixels a step: both halves' channels are packed into one vector each, with the
// first sixteen pixels in the low 128-bit lane and the next sixteen in the high one, so each
// byte shuffle spreads two groups at once; then sixteen a step, then one at a time.
void colourAvx2(const std::uint8_t* y, const std::int16_t* cb, const std::int16_t* cr, int n,
                bool bgr, std::uint8_t* out) {
  const SpreadMasks& spread = spreadMasks();
  __m256i masks[3][3];
  for (int chunk = 0; chunk < 3; ++chunk)
    for (int channel = 0; channel < 3; ++channel)
      masks[chunk][channel] = _mm256_broadcastsi128_si256(
          _mm_load_si128(reinterpret_cast<const __m128i*>(spread.m[chunk][channel].data())));
  const auto spreadChunk = [&](int chunk, __m256i first, __m256i second, __m256i third) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, masks[chunk][0]),
                                           _mm256_shuffle_epi8(second, masks[chunk][1])),
                           _mm256_shuffle_epi8(third, masks[chunk][2]));
  };
  // Two halves' 16-bit lanes as bytes, the first half in the low lane.
  const auto bytes32 = [](__m256i low, __m256i high) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
  };
  int i = 0;
  for (; i + 32 <= n; i += 32, out += 96) {
    const Rgb16 a = colour16(loadBytes16(y + i), load16(cb + i), load16(cr + i));
    const Rgb16 b = colour16(loadBytes16(y + i + 16), load16(cb + i + 16), load16(cr + i + 16));
    const __m256i red = bytes32(a.r, b.r);
    const __m256i green = bytes32(a.g, b.g);
    const __m256i blue = bytes32(a.b, b.b);
    const __m256i first = bgr ? blue : red;
    const __m256i third = bgr ? red : blue;
    const __m256i v0 = spreadChunk(0, first, green, third);
    const __m256i v1 = spreadChunk(1, first, green, third);
    const __m256i v2 = spreadChunk(2, first, green, third);
    // v0..v2 hold bytes 0-47 of the first half's pixels in their low lanes and of the second
    // half's in their high lanes.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(v0, v1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_permute2x128_si256(v2, v0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64),
                        _mm256_permute2x128_si256(v1, v2, 0x31));
  }
  for (; i + 16 <= n; i += 16, out += 48) {
    const Rgb16 a = colour16(loadBytes16(y + i), load16(cb + i), load16(cr + i));
    const __m256i both = bytes32(bgr ? a.b : a.r, a.g);  // low lane first, high lane green
    const __m256i third = bytes32(bgr ? a.r : a.b, a.b);
    const __m256i green = _mm256_permute2x128_si256(both, both, 0x11);
    for (int chunk = 0; chunk < 3; ++chunk)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * chunk),
                       _mm256_castsi256_si128(spreadChunk(chunk, both, green, third)));
  }
  const ColourTables& t = colourTables();
  for (; i < n; ++i, out += 3)
    colourPixel(t, y[i], cb[i], cr[i], bgr, out);
}

}  // namespace

const RowKernels& avx2Kernels() {
  static constexpr RowKernels kernels{widenAvx2, columnSumsAvx2, triangleAvx2, colourAvx2};
  return kernels;
}

}  // namespace jpeg_fused
