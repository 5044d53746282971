// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The area filter's row passes on AVX2: 32 bytes a step down the columns, 8 pixels a step along
// a row; the bytes and pixels left over go through the scalar passes. This file alone is
// compiled with -mavx2.
#include <immintrin.h>

#include "platform/vcl/scale_pixels.h"

namespace {

constexpr int kRound = kScaleWeightTotal / 2;

inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i weightPair(const std::uint8_t* weights, int k) {
  return _mm256_set1_epi16(static_cast<std::int16_t>(weights[k] | (weights[k + 1] << 8)));
}

// One pair of rows' bytes interleaved and multiplied by their weights with pmaddubsw: the
// weights are at most 64 and two products of a byte at most 255 * 64, so nothing saturates.
inline void addRowPair(__m256i& low, __m256i& high, const std::uint8_t* a, const std::uint8_t* b,
                       __m256i pair) {
  const __m256i x = load32(a), y = load32(b);
  low = _mm256_add_epi16(low, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), pair));
  high = _mm256_add_epi16(high, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), pair));
}

// The unpacks and the pack both work within 128-bit lanes: the bytes come back in order.
inline void storeColumns(std::uint8_t* dst, __m256i low, __m256i high) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                      _mm256_packus_epi16(_mm256_srli_epi16(low, kScaleWeightBits),
                                          _mm256_srli_epi16(high, kScaleWeightBits)));
}

// Up to kPairs pairs of rows with their pointers and weights held in registers (the stores
// through a byte pointer would otherwise make the compiler read them again every step).
template <int kPairs>
int columnsHeld(std::uint8_t* dst, const std::uint8_t* const* rows, const std::uint8_t* weights,
                int i, int end) {
  const std::uint8_t* row[2 * kPairs];
  __m256i pair[kPairs];
  for (int k = 0; k < kPairs; ++k) {
    row[2 * k] = rows[2 * k];
    row[2 * k + 1] = rows[2 * k + 1];
    pair[k] = weightPair(weights, 2 * k);
  }
  const __m256i round = _mm256_set1_epi16(kRound);
  for (; i + 32 <= end; i += 32) {
    __m256i low = round, high = round;
    for (int k = 0; k < kPairs; ++k)
      addRowPair(low, high, row[2 * k] + i, row[2 * k + 1] + i, pair[k]);
    storeColumns(dst + i, low, high);
  }
  return i;
}

// Two rows at 32 each: (32a + 32b + 32) >> 6 is pavgb's (a + b + 1) >> 1.
int columnsHalving(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int i,
                   int end) {
  for (; i + 32 <= end; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_avg_epu8(load32(a + i), load32(b + i)));
  return i;
}

void columnsAvx2(std::uint8_t* dst, const std::uint8_t* const* rows, const std::uint8_t* weights,
                 int taps, int begin, int end) {
  int i = begin;
  switch (taps) {
    case 2:
      if (weights[0] == kScaleWeightTotal / 2 && weights[1] == kScaleWeightTotal / 2) {
        i = columnsHalving(dst, rows[0], rows[1], i, end);
      } else {
        i = columnsHeld<1>(dst, rows, weights, i, end);
      }
      break;
    case 4:
      i = columnsHeld<2>(dst, rows, weights, i, end);
      break;
    case 6:
      i = columnsHeld<3>(dst, rows, weights, i, end);
      break;
    default:
      for (const __m256i round = _mm256_set1_epi16(kRound); i + 32 <= end; i += 32) {
        __m256i low = round, high = round;
        for (int k = 0; k < taps; k += 2)
          addRowPair(low, high, rows[k] + i, rows[k + 1] + i, weightPair(weights, k));
        storeColumns(dst + i, low, high);
      }
  }
  scaleRows(ScaleRowPath::kScalar).columns(dst, rows, weights, taps, i, end);
}

// Each 64-bit element holds one destination pixel: the bytes it takes from a pair of source
// pixels become blue, green, red of both side by side (and two zero bytes), so that pmaddubsw
// with (w0, w1) gives the pair's three sums and a zero in four 16-bit lanes.
alignas(32) constexpr std::int8_t kPairBytes[32] = {
    0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13, -128, -128,
    0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13, -128, -128};

// Four pixels' bytes of one pair, gathered: 8 bytes from each pixel's own first source pixel.
inline __m256i gatheredPixels(const std::uint8_t* src, const int* first, int pair) {
  const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  const __m128i offsets =
      _mm_add_epi32(_mm_add_epi32(f, _mm_add_epi32(f, f)), _mm_set1_epi32(6 * pair));
  const __m256i bytes = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(src), offsets, 1);
  return _mm256_shuffle_epi8(bytes,
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairBytes)));
}

// The same from two 16-byte loads, one for each two pixels side by side, and their shuffles.
inline __m256i sideBySidePixels(const std::uint8_t* src, const int* sideBySide,
                                const std::int8_t* shuffles, int x, int pair) {
  const int lane = x / 2;
  const std::uint8_t* s = src + 6 * pair;
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sideBySide[lane]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + sideBySide[lane + 1])), 1);
  return _mm256_shuffle_epi8(
      bytes, load32(reinterpret_cast<const std::uint8_t*>(shuffles + 16 * std::ptrdiff_t{lane})));
}

template <bool kSideBySide>
void alongSteps(std::uint8_t* dst, const std::uint8_t* src, const ScaleAlongTaps& taps, int x,
                int end) {
  const __m256i round = _mm256_set1_epi16(kRound);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // In locals: the stores through a byte pointer would make the compiler read them again.
  const int pairs = taps.pairs;
  const std::ptrdiff_t width = taps.width;
  const std::uint8_t* pairWeights = taps.pairWeights.data();
  const int* first = taps.first.data();
  const int* sideBySide = taps.sideBySide.data();
  const std::int8_t* shuffles = taps.shuffles.data();
  for (; x + 8 <= end; x += 8, dst += 32) {
    __m256i a = round, b = round;
    for (int p = 0; p < pairs; ++p) {
      const std::uint8_t* w = pairWeights + 8 * (p * width + x);
      const __m256i bytesA = kSideBySide ? sideBySidePixels(src, sideBySide, shuffles, x, p)
                                         : gatheredPixels(src, first + x, p);
      const __m256i bytesB = kSideBySide ? sideBySidePixels(src, sideBySide, shuffles, x + 4, p)
                                         : gatheredPixels(src, first + x + 4, p);
      a = _mm256_add_epi16(a, _mm256_maddubs_epi16(bytesA, load32(w)));
      b = _mm256_add_epi16(b, _mm256_maddubs_epi16(bytesB, load32(w + 32)));
    }
    // The pack leaves pixels 0 1 4 5 | 2 3 6 7 in 64-bit elements: put them in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(a, kScaleWeightBits),
                                               _mm256_srli_epi16(b, kScaleWeightBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_or_si256(_mm256_permute4x64_epi64(packed, 0xD8), opaque));
  }
  if (x < end) scaleRows(ScaleRowPath::kScalar).along(dst, src, taps, x, end);
}

// A row halved: each 128-bit lane makes four pixels from eight source pixels (24 bytes), the
// first four of them from 16 bytes loaded at the eight's first byte (a), the others from 16
// bytes loaded 12 bytes on (b). Shuffles put the even source pixels' blue, green, red in the
// four 32-bit slots of one operand and the odd ones' in the other, which pavgb averages.
// Mirrored, the slots take the pairs in the opposite order and the lanes swap their halves.
#define SLOT(b) b, b + 1, b + 2, -128
#define NONE -128, -128, -128, -128
alignas(32) constexpr std::int8_t kHalvingMasks[2][4][32] = {
    {{SLOT(0), SLOT(6), NONE, NONE, SLOT(0), SLOT(6), NONE, NONE},   // even from a
     {NONE, NONE, SLOT(0), SLOT(6), NONE, NONE, SLOT(0), SLOT(6)},   // even from b
     {SLOT(3), SLOT(9), NONE, NONE, SLOT(3), SLOT(9), NONE, NONE},   // odd from a
     {NONE, NONE, SLOT(3), SLOT(9), NONE, NONE, SLOT(3), SLOT(9)}},  // odd from b
    {{NONE, NONE, SLOT(6), SLOT(0), NONE, NONE, SLOT(6), SLOT(0)},   // mirrored
     {SLOT(6), SLOT(0), NONE, NONE, SLOT(6), SLOT(0), NONE, NONE},
     {NONE, NONE, SLOT(9), SLOT(3), NONE, NONE, SLOT(9), SLOT(3)},
     {SLOT(9), SLOT(3), NONE, NONE, SLOT(9), SLOT(3), NONE, NONE}}};
#undef SLOT
#undef NONE

inline __m256i twoLanes(const std::uint8_t* low, const std::uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Eight pixels a step; returns the first pixel not made. The loads reach 4 bytes past the
// sixteen source pixels of a step (the filtered row has room for them).
template <bool kMirrored>
int alongHalving(std::uint8_t* dst, const std::uint8_t* src, const ScaleAlongTaps& taps, int x,
                 int end) {
  const auto& masks = kHalvingMasks[kMirrored ? 1 : 0];
  const __m256i evenA = load32(reinterpret_cast<const std::uint8_t*>(masks[0]));
  const __m256i evenB = load32(reinterpret_cast<const std::uint8_t*>(masks[1]));
  const __m256i oddA = load32(reinterpret_cast<const std::uint8_t*>(masks[2]));
  const __m256i oddB = load32(reinterpret_cast<const std::uint8_t*>(masks[3]));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const int* first = taps.first.data();
  for (; x + 8 <= end; x += 8, dst += 32) {
    // The sixteen source pixels of pixels x..x+7 start at the leftmost one's first.
    const std::uint8_t* s = src + 3 * first[kMirrored ? x + 7 : x];
    const __m256i a = kMirrored ? twoLanes(s + 24, s) : twoLanes(s, s + 24);
    const __m256i b = kMirrored ? twoLanes(s + 36, s + 12) : twoLanes(s + 12, s + 36);
    const __m256i even =
        _mm256_or_si256(_mm256_shuffle_epi8(a, evenA), _mm256_shuffle_epi8(b, evenB));
    const __m256i odd = _mm256_or_si256(_mm256_shuffle_epi8(a, oddA), _mm256_shuffle_epi8(b, oddB));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_or_si256(_mm256_avg_epu8(even, odd), opaque));
  }
  return x;
}

// Eight pixels a step from an even pixel (the side-by-side loads take two pixels from there).
void alongAvx2(std::uint8_t* dst, const std::uint8_t* src, const ScaleAlongTaps& taps, int begin,
               int end) {
  if (taps.halving != ScaleHalving::kNo) {
    const int x = taps.halving == ScaleHalving::kPlain
                      ? alongHalving<false>(dst, src, taps, begin, end)
                      : alongHalving<true>(dst, src, taps, begin, end);
    if (x < end) scaleRows(ScaleRowPath::kScalar).along(dst + 4 * (x - begin), src, taps, x, end);
    return;
  }
  int x = begin;
  if (x % 2 != 0 && x < end) {
    scaleRows(ScaleRowPath::kScalar).along(dst, src, taps, x, x + 1);
    ++x;
    dst += 4;
  }
  if (!taps.shuffles.empty()) {
    alongSteps<true>(dst, src, taps, x, end);
  } else {
    alongSteps<false>(dst, src, taps, x, end);
  }
}

}  // namespace

extern const ScaleRows kScaleRowsAvx2;
const ScaleRows kScaleRowsAvx2{columnsAvx2, alongAvx2};
