// The arithmetic of the SSSE3 and AVX2 row converters, written once for 16-byte and 32-byte
// vectors. Include it only from the file of one path, which is compiled for its instruction
// set: everything here has internal linkage, so no function compiled for one instruction set
// can stand in for the same function of another file.
//
// A block is one vector of luma bytes in pixel order: 16 pixels (8 pairs) for 16-byte vectors,
// 32 pixels for 32-byte vectors, where each 128-bit lane holds 16 pixels in the order they are
// written. The pixels are computed as two 16-bit vectors, even and odd pixels, so that both
// line up with the chroma terms of their pairs without duplicating them; the blue, green, red
// interleave at the end takes them apart again with byte shuffles within each lane.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "frames/yuv_convert_rows.h"
#include "frames/yuv_simd_forms.h"

namespace {

template <int kBytes>
struct VectorOf;
template <>
struct VectorOf<16> {
  using type = __m128i;
};
#if defined(__AVX2__)
template <>
struct VectorOf<32> {
  using type = __m256i;
};
#endif
template <int kBytes>
using Vec = typename VectorOf<kBytes>::type;

// The instructions the converters use, for both widths.
inline __m128i add16(__m128i a, __m128i b) {
  return _mm_add_epi16(a, b);
}
inline __m128i sub16(__m128i a, __m128i b) {
  return _mm_sub_epi16(a, b);
}
inline __m128i mullo16(__m128i a, __m128i b) {
  return _mm_mullo_epi16(a, b);
}
inline __m128i mulhiU16(__m128i a, __m128i b) {
  return _mm_mulhi_epu16(a, b);
}
inline __m128i mulhrs16(__m128i a, __m128i b) {
  return _mm_mulhrs_epi16(a, b);
}
inline __m128i maddubs(__m128i a, __m128i b) {
  return _mm_maddubs_epi16(a, b);
}
template <int n>
inline __m128i srli16(__m128i a) {
  return _mm_srli_epi16(a, n);
}
template <int n>
inline __m128i slli16(__m128i a) {
  return _mm_slli_epi16(a, n);
}
inline __m128i andBits(__m128i a, __m128i b) {
  return _mm_and_si128(a, b);
}
inline __m128i orBits(__m128i a, __m128i b) {
  return _mm_or_si128(a, b);
}
inline __m128i packUnsigned(__m128i a, __m128i b) {
  return _mm_packus_epi16(a, b);
}
inline __m128i shuffleBytes(__m128i a, __m128i m) {
  return _mm_shuffle_epi8(a, m);
}
#if defined(__AVX2__)
inline __m256i add16(__m256i a, __m256i b) {
  return _mm256_add_epi16(a, b);
}
inline __m256i sub16(__m256i a, __m256i b) {
  return _mm256_sub_epi16(a, b);
}
inline __m256i mullo16(__m256i a, __m256i b) {
  return _mm256_mullo_epi16(a, b);
}
inline __m256i mulhiU16(__m256i a, __m256i b) {
  return _mm256_mulhi_epu16(a, b);
}
inline __m256i mulhrs16(__m256i a, __m256i b) {
  return _mm256_mulhrs_epi16(a, b);
}
inline __m256i maddubs(__m256i a, __m256i b) {
  return _mm256_maddubs_epi16(a, b);
}
template <int n>
inline __m256i srli16(__m256i a) {
  return _mm256_srli_epi16(a, n);
}
template <int n>
inline __m256i slli16(__m256i a) {
  return _mm256_slli_epi16(a, n);
}
inline __m256i andBits(__m256i a, __m256i b) {
  return _mm256_and_si256(a, b);
}
inline __m256i orBits(__m256i a, __m256i b) {
  return _mm256_or_si256(a, b);
}
inline __m256i packUnsigned(__m256i a, __m256i b) {
  return _mm256_packus_epi16(a, b);
}
inline __m256i shuffleBytes(__m256i a, __m256i m) {
  return _mm256_shuffle_epi8(a, m);
}
#endif

template <int kBytes>
inline Vec<kBytes> loadBytes(const void* p) {
  Vec<kBytes> v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Every constant is 32 bytes long; 16-byte vectors read its first half.
struct alignas(32) Lanes {
  std::int16_t word[16];
};

constexpr Lanes words(int value) {
  Lanes lanes{};
  for (std::int16_t& w : lanes.word)
    w = static_cast<std::int16_t>(value);
  return lanes;
}
constexpr Lanes bytePairs(int low, int high) {
  return words((low & 0xFF) | ((high & 0xFF) << 8));
}

struct Constants {
  Lanes lowByte = words(0x00FF);
  // Multipliers of pmaddubsw: 46 * the even (odd) luma byte of each pair.
  Lanes lumaEven = bytePairs(yuv_simd_forms::kLumaScale, 0);
  Lanes lumaOdd = bytePairs(0, yuv_simd_forms::kLumaScale);
  Lanes lumaFactor = words(yuv_simd_forms::kLumaFactor);
  Lanes blueH = words(yuv_simd_forms::kBlueH);
  Lanes blueOffset = words(yuv_simd_forms::kBlue.offset);
  Lanes blueFactor = words(yuv_simd_forms::kBlue.factor);
  Lanes redH = words(yuv_simd_forms::kRedH);
  Lanes redScale = words(yuv_simd_forms::kRed.scale);
  Lanes redOffset = words(yuv_simd_forms::kRed.offset);
  Lanes redFactor = words(yuv_simd_forms::kRed.factor);
  Lanes greenH = words(yuv_simd_forms::kGreenH);
  Lanes greenUScale = words(yuv_simd_forms::kGreenU.scale);
  Lanes greenUOffset = words(yuv_simd_forms::kGreenU.offset);
  Lanes greenUFactor = words(yuv_simd_forms::kGreenU.factor);
  Lanes greenVOffset = words(yuv_simd_forms::kGreenV.offset);
  Lanes greenVFactor = words(yuv_simd_forms::kGreenV.factor);
  // Byte shuffles that write 16 pixels as 48 bytes of blue, green, red in three 16-byte parts;
  // the channel vectors hold the 8 even pixels in bytes 0-7 and the 8 odd ones in bytes 8-15.
  // -128 clears a byte. The same for both 128-bit lanes.
  alignas(32) std::int8_t interleave[3][3][32];  // [part][channel][byte]
  // A byte shuffle of four Y0 U Y1 V groups (16 bytes) to their 8 luma bytes, then their
  // U V byte pairs.
  alignas(32) std::int8_t yuy2Split[32];
};

static_assert(yuv_simd_forms::kBlue.scale == 8 && yuv_simd_forms::kGreenV.scale == 64,
              "the converters multiply these samples by shifts");

constexpr Constants makeConstants() {
  Constants c{};
  for (int part = 0; part < 3; ++part) {
    for (int ch = 0; ch < 3; ++ch) {
      for (int j = 0; j < 32; ++j) {
        const int pos = 16 * part + j % 16;
        const int pixel = pos / 3;
        const int source = pixel % 2 == 0 ? pixel / 2 : 8 + pixel / 2;
        c.interleave[part][ch][j] = static_cast<std::int8_t>(pos % 3 == ch ? source : -128);
      }
    }
  }
  for (int j = 0; j < 32; ++j) {
    const int i = j % 16;
    const int group = i < 8 ? i / 2 : (i - 8) / 2;
    const int offset = i < 8 ? 2 * (i % 2) : 1 + 2 * (i % 2);  // Y0, Y1 or U, V
    c.yuy2Split[j] = static_cast<std::int8_t>(4 * group + offset);
  }
  return c;
}

constexpr Constants kConstants = makeConstants();

// The constants through a pointer the compiler cannot see through: it then reads each one from
// memory where an instruction needs it, instead of building it in a register inside the loop,
// and keeps the multiplications as single instructions.
inline const Constants& opaqueConstants() {
  const Constants* p = &kConstants;
  asm("" : "+r"(p));
  return *p;
}

template <int kBytes>
inline Vec<kBytes> load(const Lanes& lanes) {
  return loadBytes<kBytes>(lanes.word);
}
template <int kBytes>
inline Vec<kBytes> load(const std::int8_t* bytes) {
  return loadBytes<kBytes>(bytes);
}

// The chroma terms H and L of each channel for the pairs of a block (one pair per 16-bit lane).
template <int kBytes>
struct ChromaTerms {
  Vec<kBytes> blueH, blueL, greenH, greenL, redH, redL;
};

// u and v: the samples of the block's pairs, one per 16-bit lane.
template <int kBytes>
__attribute__((always_inline)) inline ChromaTerms<kBytes> chromaTerms(const Constants& k,
                                                                      Vec<kBytes> u,
                                                                      Vec<kBytes> v) {
  using V = Vec<kBytes>;
  const auto c = [&k](const Lanes& lanes) { return load<kBytes>(lanes); };
  ChromaTerms<kBytes> t;
  t.blueH = add16(add16(u, u), c(k.blueH));
  t.blueL = mulhiU16(add16(slli16<3>(u), c(k.blueOffset)), c(k.blueFactor));
  t.redH = add16(v, c(k.redH));
  t.redL = mulhiU16(add16(mullo16(v, c(k.redScale)), c(k.redOffset)), c(k.redFactor));
  t.greenH = sub16(c(k.greenH), v);
  const V greenU =
      mulhiU16(add16(mullo16(u, c(k.greenUScale)), c(k.greenUOffset)), c(k.greenUFactor));
  const V greenV = mulhiU16(add16(slli16<6>(v), c(k.greenVOffset)), c(k.greenVFactor));
  t.greenL = add16(greenU, greenV);
  return t;
}

// clamp(y + H + ((t + L) >> 8)) before the clamp, which the byte pack does.
template <typename V>
inline V channel(V y, V t, V h, V l) {
  return add16(add16(y, h), srli16<8>(add16(t, l)));
}

inline void storeParts(__m128i p0, __m128i p1, __m128i p2, BYTE* dst) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), p0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), p1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), p2);
}
#if defined(__AVX2__)
// The low lanes hold the first 48 bytes, the high lanes the next 48.
inline void storeParts(__m256i p0, __m256i p1, __m256i p2, BYTE* dst) {
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p0, 0x30));
  _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p1, p2, 0x31));
}
#endif

// Converts one block of luma bytes with the chroma terms of its pairs and writes it as
// 3 * kBytes bytes of blue, green, red.
template <int kBytes>
__attribute__((always_inline)) inline void lumaBlock(const Constants& k, Vec<kBytes> luma,
                                                     const ChromaTerms<kBytes>& c, BYTE* dst) {
  using V = Vec<kBytes>;
  const V yEven = andBits(luma, load<kBytes>(k.lowByte));
  const V yOdd = srli16<8>(luma);
  const V factor = load<kBytes>(k.lumaFactor);
  const V tEven = mulhrs16(maddubs(luma, load<kBytes>(k.lumaEven)), factor);
  const V tOdd = mulhrs16(maddubs(luma, load<kBytes>(k.lumaOdd)), factor);
  const V b =
      packUnsigned(channel(yEven, tEven, c.blueH, c.blueL), channel(yOdd, tOdd, c.blueH, c.blueL));
  const V g = packUnsigned(channel(yEven, tEven, c.greenH, c.greenL),
                           channel(yOdd, tOdd, c.greenH, c.greenL));
  const V r =
      packUnsigned(channel(yEven, tEven, c.redH, c.redL), channel(yOdd, tOdd, c.redH, c.redL));
  const auto part = [&](int p) {
    return orBits(orBits(shuffleBytes(b, load<kBytes>(k.interleave[p][0])),
                         shuffleBytes(g, load<kBytes>(k.interleave[p][1]))),
                  shuffleBytes(r, load<kBytes>(k.interleave[p][2])));
  };
  storeParts(part(0), part(1), part(2), dst);
}

inline __m128i lowHalves(__m128i a, __m128i b) {
  return _mm_unpacklo_epi64(a, b);
}
inline __m128i highHalves(__m128i a, __m128i b) {
  return _mm_unpackhi_epi64(a, b);
}
// The samples of 8 pairs as 16-bit lanes.
inline void loadChromaWords(const BYTE* p, __m128i& words) {
  words =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
// 16 Y0 U Y1 V groups (32 bytes): the first vector holds groups 0-3, the second groups 4-7.
inline void loadYuy2Groups(const BYTE* p, __m128i& first, __m128i& second) {
  first = loadBytes<16>(p);
  second = loadBytes<16>(p + 16);
}
#if defined(__AVX2__)
inline __m256i lowHalves(__m256i a, __m256i b) {
  return _mm256_unpacklo_epi64(a, b);
}
inline __m256i highHalves(__m256i a, __m256i b) {
  return _mm256_unpackhi_epi64(a, b);
}
// The samples of 16 pairs as 16-bit lanes.
inline void loadChromaWords(const BYTE* p, __m256i& words) {
  words = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// 16 Y0 U Y1 V groups (64 bytes): the first vector holds groups 0-3 and 8-11, the second
// groups 4-7 and 12-15, so that each 128-bit lane gets 8 pairs in order.
inline void loadYuy2Groups(const BYTE* p, __m256i& first, __m256i& second) {
  const __m256i a = loadBytes<32>(p);
  const __m256i b = loadBytes<32>(p + 32);
  first = _mm256_permute2x128_si256(a, b, 0x20);
  second = _mm256_permute2x128_si256(a, b, 0x31);
}
#endif

template <int kBytes>
__attribute__((always_inline)) inline void i420Block(const Constants& k, const BYTE* y0,
                                                     const BYTE* y1, const BYTE* u, const BYTE* v,
                                                     BYTE* d0, BYTE* d1) {
  Vec<kBytes> uWords, vWords;
  loadChromaWords(u, uWords);
  loadChromaWords(v, vWords);
  const ChromaTerms<kBytes> c = chromaTerms<kBytes>(k, uWords, vWords);
  lumaBlock<kBytes>(k, loadBytes<kBytes>(y0), c, d0);
  lumaBlock<kBytes>(k, loadBytes<kBytes>(y1), c, d1);
}

template <int kBytes>
__attribute__((always_inline)) inline void yuy2Block(const Constants& k, const BYTE* src,
                                                     BYTE* dst) {
  using V = Vec<kBytes>;
  V first, second;
  loadYuy2Groups(src, first, second);
  const V split = load<kBytes>(k.yuy2Split);
  const V p = shuffleBytes(first, split);
  const V q = shuffleBytes(second, split);
  const V uv = highHalves(p, q);
  const ChromaTerms<kBytes> c =
      chromaTerms<kBytes>(k, andBits(uv, load<kBytes>(k.lowByte)), srli16<8>(uv));
  lumaBlock<kBytes>(k, lowHalves(p, q), c, dst);
}

// The row converters: blocks of kBytes pixels, then for 32-byte vectors one block of 16 if it
// fits, then the table-driven rows for the pairs left.
template <int kBytes>
void i420RowPairSimd(const TYUVTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* u,
                     const BYTE* v, int pairs, BYTE* d0, BYTE* d1) {
  const Constants& k = opaqueConstants();
  constexpr int kPairs = kBytes / 2;
  int i = 0;
  for (; i + kPairs <= pairs; i += kPairs)
    i420Block<kBytes>(k, y0 + 2 * i, y1 + 2 * i, u + i, v + i, d0 + 6 * i, d1 + 6 * i);
  if constexpr (kBytes > 16) {
    if (i + 8 <= pairs) {
      i420Block<16>(k, y0 + 2 * i, y1 + 2 * i, u + i, v + i, d0 + 6 * i, d1 + 6 * i);
      i += 8;
    }
  }
  if (i < pairs)
    i420RowPairScalar(tables, y0 + 2 * i, y1 + 2 * i, u + i, v + i, pairs - i, d0 + 6 * i,
                      d1 + 6 * i);
}

template <int kBytes>
void yuy2RowSimd(const TYUVTables& tables, const BYTE* src, int pairs, BYTE* dst) {
  const Constants& k = opaqueConstants();
  constexpr int kPairs = kBytes / 2;
  int i = 0;
  for (; i + kPairs <= pairs; i += kPairs)
    yuy2Block<kBytes>(k, src + 4 * i, dst + 6 * i);
  if constexpr (kBytes > 16) {
    if (i + 8 <= pairs) {
      yuy2Block<16>(k, src + 4 * i, dst + 6 * i);
      i += 8;
    }
  }
  if (i < pairs) yuy2RowScalar(tables, src + 4 * i, pairs - i, dst + 6 * i);
}

}  // namespace
