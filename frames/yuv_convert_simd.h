// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The arithmetic of the SSSE3 and AVX2 row converters, written once for 16-byte and 32-byte
// vectors. Include it only from the file of one path, which is compiled for its instruction
// set: everything here has internal linkage, so no function compiled for one instruction set
// can stand in for the same function of another file.
//
// A block is one vector of luma bytes in pixel order: 16 pixels (8 pairs) for 16-byte vectors,
// 32 pixels for 32-byte vectors, where each 128-bit lane holds 16 pixels in the order they are
// written. The pixels are computed as two 16-bit vectors, even and odd pixels, so that both
// line up with the chroma terms of their pairs without duplicating them; the blue, green, red
// interleave at the end takes them apart again with byte shuffles within each lane: with AVX one
// shuffle per channel puts each byte where one of the three output parts needs it, and two byte
// blends per part pick the channel of each byte (the SSSE3 level: three shuffles and two ORs per
// part).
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
#if defined(__AVX__)
// Bytes of b where the mask byte's top bit is set, else of a. Written as the instruction itself:
// GCC turns the intrinsic into a comparison of the mask with zero and a blend, one instruction
// more per blend, since it cannot see that the masks hold only 0 and -128.
inline __m128i blendBytes(__m128i a, __m128i b, __m128i mask) {
  __m128i r;
  asm("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b), "x"(mask));
  return r;
}
#endif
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
inline __m256i blendBytes(__m256i a, __m256i b, __m256i mask) {
  __m256i r;
  asm("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b), "x"(mask));
  return r;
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
  // Multipliers of U in 16-bit words, and of pmaddubsw for U V byte pairs.
  Lanes greenUScale = words(yuv_simd_forms::kGreenU.scale);
  Lanes uTimes2 = bytePairs(2, 0);
  Lanes uTimesBlue = bytePairs(yuv_simd_forms::kBlue.scale, 0);
  Lanes uTimesGreen = bytePairs(yuv_simd_forms::kGreenU.scale, 0);
  Lanes blueH = words(yuv_simd_forms::kBlueH);
  Lanes blueOffset = words(yuv_simd_forms::kBlue.offset);
  Lanes blueFactor = words(yuv_simd_forms::kBlue.factor);
  Lanes redH = words(yuv_simd_forms::kRedH);
  Lanes redScale = words(yuv_simd_forms::kRed.scale);
  Lanes redOffset = words(yuv_simd_forms::kRed.offset);
  Lanes redFactor = words(yuv_simd_forms::kRed.factor);
  Lanes greenUOffset = words(yuv_simd_forms::kGreenU.offset);
  Lanes greenUFactor = words(yuv_simd_forms::kGreenU.factor);
  Lanes greenVOffset = words(yuv_simd_forms::kGreenV.offset);
  Lanes greenVFactor = words(yuv_simd_forms::kGreenV.factor);
  // Byte shuffles that write 16 pixels as 48 bytes of blue, green, red in three 16-byte parts;
  // the channel vectors hold the 8 even pixels in bytes 0-7 and the 8 odd ones in bytes 8-15.
  // -128 clears a byte. The same for both 128-bit lanes.
  alignas(32) std::int8_t interleave[3][3][32];  // [part][channel][byte]
  // The same with blends: byte j of part p is channel (j + p) mod 3 (16 = 1 mod 3), so the
  // three parts need three different channels at each byte. spread[ch] puts at byte j the
  // value of channel ch that its part needs; pick[p] marks the green and the red bytes of part p.
  alignas(32) std::int8_t spread[3][32];   // [channel][byte]
  alignas(32) std::int8_t pick[3][2][32];  // [part][green, red][byte]
  // A byte shuffle of four Y0 U Y1 V groups (16 bytes) to their 8 luma bytes, then their
  // U V byte pairs.
  alignas(32) std::int8_t yuy2Split[32];
};

static_assert(yuv_simd_forms::kBlue.scale == 8 && yuv_simd_forms::kGreenV.scale == 64,
              "the converters multiply these samples by shifts");
static_assert(yuv_simd_forms::kGreenU.scale >= -128 && yuv_simd_forms::kBlue.scale <= 127,
              "pmaddubsw multiplies by signed bytes");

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
  for (int ch = 0; ch < 3; ++ch) {
    for (int j = 0; j < 32; ++j) {
      const int part = ((ch - j % 16) % 3 + 3) % 3;
      const int pixel = (16 * part + j % 16) / 3;
      c.spread[ch][j] = static_cast<std::int8_t>(pixel % 2 == 0 ? pixel / 2 : 8 + pixel / 2);
    }
  }
  for (int part = 0; part < 3; ++part) {
    for (int j = 0; j < 32; ++j) {
      const int ch = (j % 16 + part) % 3;
      c.pick[part][0][j] = static_cast<std::int8_t>(ch == 1 ? -128 : 0);
      c.pick[part][1][j] = static_cast<std::int8_t>(ch == 2 ? -128 : 0);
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

// The chroma terms H and L of each channel for the pairs of a block (one pair per 16-bit lane);
// green's H is -v.
template <int kBytes>
struct ChromaTerms {
  Vec<kBytes> blueH, blueL, greenL, redH, redL, v;
};

// The U samples of a block's pairs as 16-bit words, multiplied by instructions on words.
template <int kBytes>
struct UWords {
  Vec<kBytes> u;
  Vec<kBytes> times2(const Constants&) const { return add16(u, u); }
  Vec<kBytes> timesBlue(const Constants&) const { return slli16<3>(u); }
  Vec<kBytes> timesGreen(const Constants& k) const {
    return mullo16(u, load<kBytes>(k.greenUScale));
  }
};

// The same from U V byte pairs (packed frames), multiplied by pmaddubsw, which needs no
// separate U words.
template <int kBytes>
struct UVBytePairs {
  Vec<kBytes> uv;
  Vec<kBytes> times2(const Constants& k) const { return maddubs(uv, load<kBytes>(k.uTimes2)); }
  Vec<kBytes> timesBlue(const Constants& k) const {
    return maddubs(uv, load<kBytes>(k.uTimesBlue));
  }
  Vec<kBytes> timesGreen(const Constants& k) const {
    return maddubs(uv, load<kBytes>(k.uTimesGreen));
  }
};

// u: the U samples (UWords or UVBytePairs); v: the V samples as 16-bit words.
template <int kBytes, typename USamples>
__attribute__((always_inline)) inline ChromaTerms<kBytes> chromaTerms(const Constants& k,
                                                                      const USamples& u,
                                                                      Vec<kBytes> v) {
  const auto c = [&k](const Lanes& lanes) { return load<kBytes>(lanes); };
  ChromaTerms<kBytes> t;
  t.blueH = add16(u.times2(k), c(k.blueH));
  t.blueL = mulhiU16(add16(u.timesBlue(k), c(k.blueOffset)), c(k.blueFactor));
  t.redH = add16(v, c(k.redH));
  t.redL = mulhiU16(add16(mullo16(v, c(k.redScale)), c(k.redOffset)), c(k.redFactor));
  t.greenL = add16(mulhiU16(add16(u.timesGreen(k), c(k.greenUOffset)), c(k.greenUFactor)),
                   mulhiU16(add16(slli16<6>(v), c(k.greenVOffset)), c(k.greenVFactor)));
  t.v = v;
  return t;
}

// clamp(y + H + ((t + L) >> 8)) before the clamp, which the byte pack does.
template <typename V>
inline V channel(V y, V t, V h, V l) {
  return add16(add16(y, h), srli16<8>(add16(t, l)));
}
// The same for H = -v.
template <typename V>
inline V channelMinusV(V y, V t, V v, V l) {
  return add16(sub16(y, v), srli16<8>(add16(t, l)));
}

// A block's 3 * kBytes output bytes: each 128-bit lane holds 48 bytes in three 16-byte parts.
template <int kBytes>
struct Parts {
  Vec<kBytes> p0, p1, p2;
};

// Converts one block of luma bytes with the chroma terms of its pairs to blue, green, red.
template <int kBytes>
__attribute__((always_inline)) inline Parts<kBytes> lumaBlock(const Constants& k, Vec<kBytes> luma,
                                                              const ChromaTerms<kBytes>& c) {
  using V = Vec<kBytes>;
  const V yEven = andBits(luma, load<kBytes>(k.lowByte));
  const V yOdd = srli16<8>(luma);
  const V factor = load<kBytes>(k.lumaFactor);
  const V tEven = mulhrs16(maddubs(luma, load<kBytes>(k.lumaEven)), factor);
  const V tOdd = mulhrs16(maddubs(luma, load<kBytes>(k.lumaOdd)), factor);
  const V b =
      packUnsigned(channel(yEven, tEven, c.blueH, c.blueL), channel(yOdd, tOdd, c.blueH, c.blueL));
  const V g = packUnsigned(channelMinusV(yEven, tEven, c.v, c.greenL),
                           channelMinusV(yOdd, tOdd, c.v, c.greenL));
  const V r =
      packUnsigned(channel(yEven, tEven, c.redH, c.redL), channel(yOdd, tOdd, c.redH, c.redL));
#if defined(__AVX__)
  const V bSpread = shuffleBytes(b, load<kBytes>(k.spread[0]));
  const V gSpread = shuffleBytes(g, load<kBytes>(k.spread[1]));
  const V rSpread = shuffleBytes(r, load<kBytes>(k.spread[2]));
  const auto part = [&](int p) {
    return blendBytes(blendBytes(bSpread, gSpread, load<kBytes>(k.pick[p][0])), rSpread,
                      load<kBytes>(k.pick[p][1]));
  };
#else
  const auto part = [&](int p) {
    return orBits(orBits(shuffleBytes(b, load<kBytes>(k.interleave[p][0])),
                         shuffleBytes(g, load<kBytes>(k.interleave[p][1]))),
                  shuffleBytes(r, load<kBytes>(k.interleave[p][2])));
  };
#endif
  return {part(0), part(1), part(2)};
}

// Stores a block: the lanes' 48 bytes one after the other.
inline void storeBlock(const Parts<16>& parts, BYTE* dst) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), parts.p0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), parts.p1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), parts.p2);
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

#if defined(__AVX2__)
inline void storeBlock(const Parts<32>& parts, BYTE* dst) {
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(out, _mm256_permute2x128_si256(parts.p0, parts.p1, 0x20));
  _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(parts.p2, parts.p0, 0x30));
  _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(parts.p1, parts.p2, 0x31));
}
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
#endif

template <int kBytes>
__attribute__((always_inline)) inline void i420Block(const Constants& k, const BYTE* y0,
                                                     const BYTE* y1, const BYTE* u, const BYTE* v,
                                                     BYTE* d0, BYTE* d1) {
  UWords<kBytes> uWords;
  Vec<kBytes> vWords;
  loadChromaWords(u, uWords.u);
  loadChromaWords(v, vWords);
  const ChromaTerms<kBytes> c = chromaTerms<kBytes>(k, uWords, vWords);
  storeBlock(lumaBlock<kBytes>(k, loadBytes<kBytes>(y0), c), d0);
  storeBlock(lumaBlock<kBytes>(k, loadBytes<kBytes>(y1), c), d1);
}

// A vector whose 128-bit lanes are read from lo and hi. A packed 32-byte block reads pixels
// 0-7 and 16-23 into its first vector, 8-15 and 24-31 into its second: after the split within
// each lane, lane 0 holds pixels 0-15 and lane 1 pixels 16-31, so it is stored like a planar
// block.
template <int kBytes>
inline Vec<kBytes> loadLanes(const BYTE* lo, const BYTE* hi);
template <>
inline __m128i loadLanes<16>(const BYTE* lo, const BYTE*) {
  return loadBytes<16>(lo);
}
#if defined(__AVX2__)
template <>
inline __m256i loadLanes<32>(const BYTE* lo, const BYTE* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(loadBytes<16>(lo)), loadBytes<16>(hi), 1);
}
#endif

// A packed block read: its luma bytes and the chroma terms of its pairs.
template <int kBytes>
struct PackedBlock {
  Vec<kBytes> luma;
  ChromaTerms<kBytes> chroma;
};

// kBytes / 2 Y0 U Y1 V groups: each 16 bytes of input become the luma bytes and the U V byte
// pairs of four pairs, and two such halves make a lane.
template <int kBytes>
__attribute__((always_inline)) inline PackedBlock<kBytes> readPackedBlock(const Constants& k,
                                                                          const BYTE* src) {
  using V = Vec<kBytes>;
  const V split = load<kBytes>(k.yuy2Split);
  const V first = shuffleBytes(loadLanes<kBytes>(src, src + kBytes), split);
  const V second = shuffleBytes(loadLanes<kBytes>(src + 16, src + kBytes + 16), split);
  const UVBytePairs<kBytes> uv{highHalves(first, second)};
  return {lowHalves(first, second), chromaTerms<kBytes>(k, uv, srli16<8>(uv.uv))};
}

template <int kBytes>
__attribute__((always_inline)) inline void yuy2Block(const Constants& k, const BYTE* src,
                                                     BYTE* dst) {
  const PackedBlock<kBytes> block = readPackedBlock<kBytes>(k, src);
  storeBlock(lumaBlock<kBytes>(k, block.luma, block.chroma), dst);
}

// Two packed blocks written side by side: their chains of dependent multiplications are long,
// and the processor overlaps two independent ones better than it finds the next block itself.
template <int kBytes>
__attribute__((always_inline)) inline void yuy2BlockPair(const Constants& k, const BYTE* src,
                                                         BYTE* dst) {
  const PackedBlock<kBytes> a = readPackedBlock<kBytes>(k, src);
  const PackedBlock<kBytes> b = readPackedBlock<kBytes>(k, src + 2 * kBytes);
  const Parts<kBytes> partsA = lumaBlock<kBytes>(k, a.luma, a.chroma);
  const Parts<kBytes> partsB = lumaBlock<kBytes>(k, b.luma, b.chroma);
  storeBlock(partsA, dst);
  storeBlock(partsB, dst + 3 * kBytes);
}

// The row converters: blocks of kBytes pixels (packed frames two at a time), then for 32-byte
// vectors one block of 16 if it fits, then the table-driven rows for the pairs left.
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
  for (; i + 2 * kPairs <= pairs; i += 2 * kPairs)
    yuy2BlockPair<kBytes>(k, src + 4 * i, dst + 6 * i);
  if (i + kPairs <= pairs) {
    yuy2Block<kBytes>(k, src + 4 * i, dst + 6 * i);
    i += kPairs;
  }
  if constexpr (kBytes > 16) {
    if (i + 8 <= pairs) {
      yuy2Block<16>(k, src + 4 * i, dst + 6 * i);
      i += 8;
    }
  }
  if (i < pairs) yuy2RowScalar(tables, src + 4 * i, pairs - i, dst + 6 * i);
}

}  // namespace
