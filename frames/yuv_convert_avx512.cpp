// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// AVX-512 VBMI row converters: luma terms by byte permutes, chroma terms by closed forms, 64
// pixels a step.
//
// Each table entry splits into 256 * H + L with small integers H and L (the tests check these
// forms against the tables for every sample value):
//   ValueY_298[y]                 = 256 * y + t,   t = 42y + ((21y + 125) >> 8)
//   ValueU_516[u]                 = 256 * (2u - 277) + (4u + 42 + ((211u + 239) >> 9))
//   ValueU_100[u] + ValueV_208[v] = 256 * (135 - u - v)
//                                   + (156u + 48v + 116 + ((32721 - 123v) >> 10)
//                                      - ((149u + 255) >> 9))
//   ValueV_409[v]                 = 256 * (v - 223) + (152v + 20 + ((v + ((85v + 737) >> 9)) >> 1))
// so a channel is clamp(y + H + ((t + L) >> 8)), which equals the clip-table read of the table
// sum divided by 256. t + L stays below 65536 and every intermediate value fits a 16-bit lane;
// the clamp is the signed-to-unsigned saturation of the final byte pack. Here t comes from two
// 256-byte tables (its low and high bytes) looked up with vpermt2b, and the blue, green, red
// interleave of the packed channel bytes is done by byte permutes too.
//
// This file alone is compiled for AVX-512 F, BW and VBMI; it has no inline functions with
// external linkage, so no AVX-512 code can stand in for a function other files share.
#include <immintrin.h>

#include <cstdint>

#include "frames/yuv_convert_rows.h"

namespace {

constexpr int kBlockPairs = 32;  // pixel pairs per step: 64 pixels, 192 output bytes

// t = ValueY_298[y] - 256 * y = 42y + ((21y + 125) >> 8), split into its low and high bytes.
struct LumaByteTables {
  alignas(64) BYTE low[256];
  alignas(64) BYTE high[256];
};

constexpr LumaByteTables makeLumaByteTables() {
  LumaByteTables tables{};
  for (int y = 0; y < 256; ++y) {
    const int t = 42 * y + ((21 * y + 125) >> 8);
    tables.low[y] = static_cast<BYTE>(t & 0xFF);
    tables.high[y] = static_cast<BYTE>(t >> 8);
  }
  return tables;
}

constexpr LumaByteTables kLumaByteTables = makeLumaByteTables();

// Byte permutes that interleave three 64-byte channel vectors (pixels 0-63 in order) into 192
// bytes of blue, green, red. For output part k and byte j, at position p = 64k + j:
// index = p / 3, plus 64 when p is a green byte (the second source of the two-table permute);
// redMask marks the red bytes, taken from the red vector in a second, masked permute.
struct InterleavePermutes {
  alignas(64) std::uint8_t index[3][64];
  std::uint64_t redMask[3];
};

constexpr InterleavePermutes makeInterleavePermutes() {
  InterleavePermutes m{};
  for (int part = 0; part < 3; ++part) {
    for (int j = 0; j < 64; ++j) {
      const int pos = 64 * part + j;
      const int channel = pos % 3;
      m.index[part][j] = static_cast<std::uint8_t>(pos / 3 + (channel == 1 ? 64 : 0));
      if (channel == 2) m.redMask[part] |= std::uint64_t{1} << j;
    }
  }
  return m;
}

constexpr InterleavePermutes kInterleavePermutes = makeInterleavePermutes();

struct Constants {
  __m512i lumaLow[4], lumaHigh[4];
  __m512i index[3];
  __mmask64 redMask[3];
};

inline Constants loadConstants() {
  Constants c;
  for (int i = 0; i < 4; ++i) {
    c.lumaLow[i] = _mm512_load_si512(kLumaByteTables.low + 64 * i);
    c.lumaHigh[i] = _mm512_load_si512(kLumaByteTables.high + 64 * i);
  }
  for (int k = 0; k < 3; ++k) {
    c.index[k] = _mm512_load_si512(kInterleavePermutes.index[k]);
    c.redMask[k] = kInterleavePermutes.redMask[k];
  }
  return c;
}

// Looks up each byte of y in a 256-byte table held in four registers.
inline __m512i lookup256(const __m512i table[4], __m512i y) {
  const __m512i below128 = _mm512_permutex2var_epi8(table[0], y, table[1]);
  const __m512i from128 = _mm512_permutex2var_epi8(table[2], y, table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(y), below128, from128);
}

// The chroma terms of 32 pixel pairs, each pair's value in two adjacent 16-bit lanes so that
// they line up with the luma words of their two pixels: `lo` holds pairs 0-3 of each 128-bit
// lane, `hi` pairs 4-7.
struct ChromaTerms {
  __m512i blueH, blueL, greenH, greenL, redH, redL;
};

inline __m512i duplicateLo(__m512i x) {
  return _mm512_unpacklo_epi16(x, x);
}
inline __m512i duplicateHi(__m512i x) {
  return _mm512_unpackhi_epi16(x, x);
}

// u and v hold the samples of pairs 0-31 in order, one per 16-bit lane.
inline void chromaTerms(__m512i u, __m512i v, ChromaTerms& lo, ChromaTerms& hi) {
  const __m512i blueH = _mm512_sub_epi16(_mm512_add_epi16(u, u), _mm512_set1_epi16(277));
  const __m512i blueL = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_slli_epi16(u, 2), _mm512_set1_epi16(42)),
      _mm512_srli_epi16(
          _mm512_add_epi16(_mm512_mullo_epi16(u, _mm512_set1_epi16(211)), _mm512_set1_epi16(239)),
          9));
  const __m512i greenH = _mm512_sub_epi16(_mm512_sub_epi16(_mm512_set1_epi16(135), u), v);
  const __m512i greenL = _mm512_sub_epi16(
      _mm512_add_epi16(
          _mm512_add_epi16(_mm512_mullo_epi16(u, _mm512_set1_epi16(156)),
                           _mm512_mullo_epi16(v, _mm512_set1_epi16(48))),
          _mm512_add_epi16(
              _mm512_set1_epi16(116),
              _mm512_srli_epi16(_mm512_sub_epi16(_mm512_set1_epi16(32721),
                                                 _mm512_mullo_epi16(v, _mm512_set1_epi16(123))),
                                10))),
      _mm512_srli_epi16(
          _mm512_add_epi16(_mm512_mullo_epi16(u, _mm512_set1_epi16(149)), _mm512_set1_epi16(255)),
          9));
  const __m512i redH = _mm512_sub_epi16(v, _mm512_set1_epi16(223));
  const __m512i redInner = _mm512_srli_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(v, _mm512_set1_epi16(85)), _mm512_set1_epi16(737)), 9);
  const __m512i redL = _mm512_add_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(v, _mm512_set1_epi16(152)), _mm512_set1_epi16(20)),
      _mm512_srli_epi16(_mm512_add_epi16(v, redInner), 1));
  lo = {duplicateLo(blueH),  duplicateLo(blueL), duplicateLo(greenH),
        duplicateLo(greenL), duplicateLo(redH),  duplicateLo(redL)};
  hi = {duplicateHi(blueH),  duplicateHi(blueL), duplicateHi(greenH),
        duplicateHi(greenL), duplicateHi(redH),  duplicateHi(redL)};
}

inline __m512i channel(__m512i y, __m512i t, __m512i h, __m512i l) {
  return _mm512_add_epi16(_mm512_add_epi16(y, h), _mm512_srli_epi16(_mm512_add_epi16(t, l), 8));
}

// Interleaves the channel bytes of 64 pixels and writes them as 192 bytes.
inline void storePixels(__m512i b, __m512i g, __m512i r, const Constants& c, BYTE* dst) {
  for (int k = 0; k < 3; ++k) {
    const __m512i blueGreen = _mm512_permutex2var_epi8(b, c.index[k], g);
    const __m512i part = _mm512_mask_permutexvar_epi8(blueGreen, c.redMask[k], c.index[k], r);
    _mm512_storeu_si512(dst + 64 * k, part);
  }
}

// One row of 64 pixels: luma bytes in order, the chroma terms of their 32 pairs.
inline void lumaRow(__m512i luma, const ChromaTerms& lo, const ChromaTerms& hi, const Constants& c,
                    BYTE* dst) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i tLow = lookup256(c.lumaLow, luma);
  const __m512i tHigh = lookup256(c.lumaHigh, luma);
  // unpacklo/hi take pixels 0-7 / 8-15 of each 128-bit lane, like duplicateLo/Hi.
  const __m512i yLo = _mm512_unpacklo_epi8(luma, zero);
  const __m512i yHi = _mm512_unpackhi_epi8(luma, zero);
  const __m512i tLo = _mm512_unpacklo_epi8(tLow, tHigh);
  const __m512i tHi = _mm512_unpackhi_epi8(tLow, tHigh);
  const __m512i b = _mm512_packus_epi16(channel(yLo, tLo, lo.blueH, lo.blueL),
                                        channel(yHi, tHi, hi.blueH, hi.blueL));
  const __m512i g = _mm512_packus_epi16(channel(yLo, tLo, lo.greenH, lo.greenL),
                                        channel(yHi, tHi, hi.greenH, hi.greenL));
  const __m512i r =
      _mm512_packus_epi16(channel(yLo, tLo, lo.redH, lo.redL), channel(yHi, tHi, hi.redH, hi.redL));
  storePixels(b, g, r, c, dst);
}

void i420RowPairAvx512(const TYUVTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* u,
                       const BYTE* v, int pairs, BYTE* d0, BYTE* d1) {
  const Constants c = loadConstants();
  int i = 0;
  for (; i + kBlockPairs <= pairs; i += kBlockPairs) {
    const __m512i uWords =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i)));
    const __m512i vWords =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i)));
    ChromaTerms lo, hi;
    chromaTerms(uWords, vWords, lo, hi);
    lumaRow(_mm512_loadu_si512(y0 + 2 * i), lo, hi, c, d0 + 6 * i);
    lumaRow(_mm512_loadu_si512(y1 + 2 * i), lo, hi, c, d1 + 6 * i);
  }
  if (i < pairs)
    i420RowPairScalar(tables, y0 + 2 * i, y1 + 2 * i, u + i, v + i, pairs - i, d0 + 6 * i,
                      d1 + 6 * i);
}

// Byte permutes that split 128 bytes of Y0 U Y1 V groups into the 64 luma bytes, and into the
// 32 U and the 32 V samples as 16-bit words (the high bytes are cleared by kEvenBytes).
struct Yuy2Split {
  alignas(64) std::uint8_t luma[64];
  alignas(64) std::uint8_t u[64];
  alignas(64) std::uint8_t v[64];
};

constexpr Yuy2Split makeYuy2Split() {
  Yuy2Split s{};
  for (int j = 0; j < 64; ++j) {
    s.luma[j] = static_cast<std::uint8_t>(2 * j);
    s.u[j] = static_cast<std::uint8_t>(2 * j + 1);  // byte 2k takes U of pair k at 4k + 1
    s.v[j] = static_cast<std::uint8_t>(2 * j + 3);  // byte 2k takes V of pair k at 4k + 3
  }
  return s;
}

constexpr Yuy2Split kYuy2Split = makeYuy2Split();
constexpr __mmask64 kEvenBytes = 0x5555555555555555;

void yuy2RowAvx512(const TYUVTables& tables, const BYTE* src, int pairs, BYTE* dst) {
  const Constants c = loadConstants();
  const __m512i lumaIndex = _mm512_load_si512(kYuy2Split.luma);
  const __m512i uIndex = _mm512_load_si512(kYuy2Split.u);
  const __m512i vIndex = _mm512_load_si512(kYuy2Split.v);
  int i = 0;
  for (; i + kBlockPairs <= pairs; i += kBlockPairs) {
    const __m512i a = _mm512_loadu_si512(src + 4 * i);
    const __m512i b = _mm512_loadu_si512(src + 4 * i + 64);
    const __m512i luma = _mm512_permutex2var_epi8(a, lumaIndex, b);
    const __m512i uWords = _mm512_maskz_permutex2var_epi8(kEvenBytes, a, uIndex, b);
    const __m512i vWords = _mm512_maskz_permutex2var_epi8(kEvenBytes, a, vIndex, b);
    ChromaTerms lo, hi;
    chromaTerms(uWords, vWords, lo, hi);
    lumaRow(luma, lo, hi, c, dst + 6 * i);
  }
  if (i < pairs) yuy2RowScalar(tables, src + 4 * i, pairs - i, dst + 6 * i);
}

}  // namespace

const YuvRowConverters kAvx512VbmiRows{i420RowPairAvx512, yuy2RowAvx512};
