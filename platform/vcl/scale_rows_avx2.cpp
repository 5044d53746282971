// The area filter's row passes on AVX2: 32 bytes a step down the columns, 8 pixels a step along
// a row; the bytes and pixels left over go through the scalar passes. This file alone is
// compiled with -mavx2.
#include <immintrin.h>

#include <cstring>

#include "platform/vcl/scale_pixels.h"

namespace {

constexpr int kRound = kScaleWeightTotal / 2;

inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline std::int64_t load8(const std::uint8_t* p) {
  std::int64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Two rows' bytes interleaved and multiplied by their weight pair with pmaddubsw: the weights
// are at most 64 and two products of a byte at most 255 * 64, so nothing saturates.
void columnsAvx2(std::uint8_t* dst, const std::uint8_t* const* rows, const std::uint8_t* weights,
                 int taps, int begin, int end) {
  const __m256i round = _mm256_set1_epi16(kRound);
  int i = begin;
  for (; i + 32 <= end; i += 32) {
    __m256i low = round, high = round;
    for (int k = 0; k < taps; k += 2) {
      const __m256i a = load32(rows[k] + i);
      const __m256i b = load32(rows[k + 1] + i);
      const __m256i pair =
          _mm256_set1_epi16(static_cast<std::int16_t>(weights[k] | (weights[k + 1] << 8)));
      low = _mm256_add_epi16(low, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), pair));
      high = _mm256_add_epi16(high, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), pair));
    }
    // The unpacks and the pack both work within 128-bit lanes: the bytes come back in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, kScaleWeightBits),
                                               _mm256_srli_epi16(high, kScaleWeightBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), packed);
  }
  scaleRows(ScaleRowPath::kScalar).columns(dst, rows, weights, taps, i, end);
}

// Each 64-bit element holds one destination pixel: the 8 bytes from a pair's first source
// pixel become blue, green, red of both pixels side by side (and two zero bytes), so that
// pmaddubsw with (w0, w1) gives the pair's three sums and a zero in four 16-bit lanes.
alignas(32) constexpr std::int8_t kPairBytes[32] = {
    0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13, -128, -128,
    0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13, -128, -128};

// Four pixels' sums: pixel x + j in 64-bit element j.
inline __m256i fourPixels(const std::uint8_t* src, const int* first, const std::uint8_t* weights,
                          int pair, __m256i pairBytes) {
  const int o = 2 * pair;
  const __m256i bytes =
      _mm256_setr_epi64x(load8(src + 3 * (first[0] + o)), load8(src + 3 * (first[1] + o)),
                         load8(src + 3 * (first[2] + o)), load8(src + 3 * (first[3] + o)));
  return _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, pairBytes), load32(weights));
}

void alongAvx2(std::uint8_t* dst, const std::uint8_t* src, const int* first,
               const std::uint8_t* pairWeights, int pairs, int pairStride, int count) {
  const __m256i pairBytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairBytes));
  const __m256i round = _mm256_set1_epi16(kRound);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i a = round, b = round;
    for (int p = 0; p < pairs; ++p) {
      const std::uint8_t* w = pairWeights + 8 * (static_cast<std::ptrdiff_t>(p) * pairStride + x);
      a = _mm256_add_epi16(a, fourPixels(src, first + x, w, p, pairBytes));
      b = _mm256_add_epi16(b, fourPixels(src, first + x + 4, w + 32, p, pairBytes));
    }
    // The pack leaves pixels 0 1 4 5 | 2 3 6 7 in 64-bit elements: put them in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(a, kScaleWeightBits),
                                               _mm256_srli_epi16(b, kScaleWeightBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x),
                        _mm256_or_si256(_mm256_permute4x64_epi64(packed, 0xD8), opaque));
  }
  if (x < count)
    scaleRows(ScaleRowPath::kScalar)
        .along(dst + 4 * x, src, first + x, pairWeights + 8 * x, pairs, pairStride, count - x);
}

}  // namespace

extern const ScaleRows kScaleRowsAvx2;
const ScaleRows kScaleRowsAvx2{columnsAvx2, alongAvx2};
