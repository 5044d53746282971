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
inline __m256i sideBySidePixels(const std::uint8_t* src, const ScaleAlongTaps& taps, int x,
                                int pair) {
  const int lane = x / 2;
  const std::uint8_t* s = src + 6 * pair;
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + taps.sideBySide[lane]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + taps.sideBySide[lane + 1])), 1);
  return _mm256_shuffle_epi8(
      bytes, load32(reinterpret_cast<const std::uint8_t*>(taps.shuffles.data() +
                                                          16 * static_cast<std::size_t>(lane))));
}

template <bool kSideBySide>
void alongSteps(std::uint8_t* dst, const std::uint8_t* src, const ScaleAlongTaps& taps, int x,
                int end) {
  const __m256i round = _mm256_set1_epi16(kRound);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 8 <= end; x += 8, dst += 32) {
    __m256i a = round, b = round;
    for (int p = 0; p < taps.pairs; ++p) {
      const std::uint8_t* w =
          taps.pairWeights.data() + 8 * (static_cast<std::ptrdiff_t>(p) * taps.width + x);
      const __m256i bytesA = kSideBySide ? sideBySidePixels(src, taps, x, p)
                                         : gatheredPixels(src, taps.first.data() + x, p);
      const __m256i bytesB = kSideBySide ? sideBySidePixels(src, taps, x + 4, p)
                                         : gatheredPixels(src, taps.first.data() + x + 4, p);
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

// Eight pixels a step from an even pixel (the side-by-side loads take two pixels from there).
void alongAvx2(std::uint8_t* dst, const std::uint8_t* src, const ScaleAlongTaps& taps, int begin,
               int end) {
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
