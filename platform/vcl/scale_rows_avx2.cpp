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

void columnsAvx2(std::uint8_t* dst, const std::uint8_t* const* rows, const std::uint8_t* weights,
                 int taps, int begin, int end) {
  int i = begin;
  switch (taps) {
    case 2:
      i = columnsHeld<1>(dst, rows, weights, i, end);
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
