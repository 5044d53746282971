// AVX2 row converters: the table values from exact closed forms in 16-bit lanes, 32 pixels a step.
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
// the clamp is the signed-to-unsigned saturation of the final byte pack.
//
// This file alone is compiled with -mavx2; it has no inline functions with external linkage, so
// no AVX2 code can stand in for a function other files share.
#include <immintrin.h>

#include "frames/yuv_convert_rows.h"

namespace {

constexpr int kBlockPairs = 16;  // pixel pairs per step: 32 pixels, 96 output bytes

// The chroma terms of 16 pixel pairs, each pair's value in two adjacent 16-bit lanes so that
// they line up with the luma words of their two pixels. `lo` covers pairs 0-3 of each 128-bit
// lane, `hi` pairs 4-7.
struct ChromaTerms {
  __m256i blueH, blueL, greenH, greenL, redH, redL;
};

inline __m256i duplicateLo(__m256i x) {
  return _mm256_unpacklo_epi16(x, x);
}
inline __m256i duplicateHi(__m256i x) {
  return _mm256_unpackhi_epi16(x, x);
}

// u and v hold one pair's sample per 16-bit lane. Fills lo with the terms of the pairs in the
// low half of each 128-bit lane (duplicated per pixel) and hi with those of the high half.
inline void chromaTerms(__m256i u, __m256i v, ChromaTerms& lo, ChromaTerms& hi) {
  const __m256i blueH = _mm256_sub_epi16(_mm256_add_epi16(u, u), _mm256_set1_epi16(277));
  const __m256i blueL = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(u, 2), _mm256_set1_epi16(42)),
      _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(211)), _mm256_set1_epi16(239)),
          9));
  const __m256i greenH = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_set1_epi16(135), u), v);
  const __m256i greenL = _mm256_sub_epi16(
      _mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(156)),
                           _mm256_mullo_epi16(v, _mm256_set1_epi16(48))),
          _mm256_add_epi16(
              _mm256_set1_epi16(116),
              _mm256_srli_epi16(_mm256_sub_epi16(_mm256_set1_epi16(32721),
                                                 _mm256_mullo_epi16(v, _mm256_set1_epi16(123))),
                                10))),
      _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(149)), _mm256_set1_epi16(255)),
          9));
  const __m256i redH = _mm256_sub_epi16(v, _mm256_set1_epi16(223));
  const __m256i redInner = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(85)), _mm256_set1_epi16(737)), 9);
  const __m256i redL = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(152)), _mm256_set1_epi16(20)),
      _mm256_srli_epi16(_mm256_add_epi16(v, redInner), 1));
  lo = {duplicateLo(blueH),  duplicateLo(blueL), duplicateLo(greenH),
        duplicateLo(greenL), duplicateLo(redH),  duplicateLo(redL)};
  hi = {duplicateHi(blueH),  duplicateHi(blueL), duplicateHi(greenH),
        duplicateHi(greenL), duplicateHi(redH),  duplicateHi(redL)};
}

inline __m256i channel(__m256i y, __m256i t, __m256i h, __m256i l) {
  return _mm256_add_epi16(_mm256_add_epi16(y, h), _mm256_srli_epi16(_mm256_add_epi16(t, l), 8));
}

struct Channels {
  __m256i blue, green, red;
};

// One 16-bit result per pixel and channel for the luma words y (one pixel per lane).
inline Channels pixels(__m256i y, const ChromaTerms& c) {
  const __m256i t = _mm256_add_epi16(
      _mm256_mullo_epi16(y, _mm256_set1_epi16(42)),
      _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(y, _mm256_set1_epi16(21)), _mm256_set1_epi16(125)),
          8));
  return {channel(y, t, c.blueH, c.blueL), channel(y, t, c.greenH, c.greenL),
          channel(y, t, c.redH, c.redL)};
}

// Shuffle masks that place byte i of a channel vector at 3 * i + channel of a 48-byte run,
// split in three 16-byte parts, the same for both 128-bit lanes; -128 clears the byte.
struct InterleaveMaskBytes {
  alignas(32) signed char bytes[3][3][32];  // [output part][channel][byte]
};

constexpr InterleaveMaskBytes makeInterleaveMaskBytes() {
  InterleaveMaskBytes m{};
  for (int part = 0; part < 3; ++part) {
    for (int ch = 0; ch < 3; ++ch) {
      for (int j = 0; j < 32; ++j) {
        const int pos = 16 * part + j % 16;
        m.bytes[part][ch][j] = pos % 3 == ch ? static_cast<signed char>(pos / 3) : -128;
      }
    }
  }
  return m;
}

constexpr InterleaveMaskBytes kInterleaveMaskBytes = makeInterleaveMaskBytes();

struct InterleaveMasks {
  __m256i part[3][3];  // [output part][channel]
};

inline InterleaveMasks interleaveMasks() {
  InterleaveMasks m;
  for (int part = 0; part < 3; ++part)
    for (int ch = 0; ch < 3; ++ch)
      m.part[part][ch] =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kInterleaveMaskBytes.bytes[part][ch]));
  return m;
}

// Packs the 16-bit results of pixels 0-7 (lo) and 8-15 (hi) of each 128-bit lane to bytes with
// the 0..255 clamp, and writes the 32 pixels as blue, green, red: the low lane's 16 pixels
// first, then the high lane's.
inline void storePixels(const Channels& lo, const Channels& hi, const InterleaveMasks& m,
                        BYTE* dst) {
  const __m256i b = _mm256_packus_epi16(lo.blue, hi.blue);
  const __m256i g = _mm256_packus_epi16(lo.green, hi.green);
  const __m256i r = _mm256_packus_epi16(lo.red, hi.red);
  __m256i part[3];
  for (int p = 0; p < 3; ++p) {
    part[p] = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(b, m.part[p][0]), _mm256_shuffle_epi8(g, m.part[p][1])),
        _mm256_shuffle_epi8(r, m.part[p][2]));
  }
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(out, _mm256_permute2x128_si256(part[0], part[1], 0x20));
  _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(part[2], part[0], 0x30));
  _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(part[1], part[2], 0x31));
}

// One luma row of 32 pixels with the chroma terms of its 16 pairs.
inline void lumaRow(const BYTE* y, const ChromaTerms& lo, const ChromaTerms& hi,
                    const InterleaveMasks& m, BYTE* dst) {
  const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i zero = _mm256_setzero_si256();
  storePixels(pixels(_mm256_unpacklo_epi8(luma, zero), lo),
              pixels(_mm256_unpackhi_epi8(luma, zero), hi), m, dst);
}

void i420RowPairAvx2(const TYUVTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* u,
                     const BYTE* v, int pairs, BYTE* d0, BYTE* d1) {
  const InterleaveMasks m = interleaveMasks();
  int i = 0;
  for (; i + kBlockPairs <= pairs; i += kBlockPairs) {
    const __m256i uWords =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i)));
    const __m256i vWords =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i)));
    ChromaTerms lo, hi;
    chromaTerms(uWords, vWords, lo, hi);
    lumaRow(y0 + 2 * i, lo, hi, m, d0 + 6 * i);
    lumaRow(y1 + 2 * i, lo, hi, m, d1 + 6 * i);
  }
  if (i < pairs)
    i420RowPairScalar(tables, y0 + 2 * i, y1 + 2 * i, u + i, v + i, pairs - i, d0 + 6 * i,
                      d1 + 6 * i);
}

void yuy2RowAvx2(const TYUVTables& tables, const BYTE* src, int pairs, BYTE* dst) {
  const InterleaveMasks m = interleaveMasks();
  const __m256i lowByte = _mm256_set1_epi16(0x00FF);
  const __m256i lowWord = _mm256_set1_epi32(0x0000FFFF);
  int i = 0;
  for (; i + kBlockPairs <= pairs; i += kBlockPairs) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32));
    // p holds pixels 0-7 and 16-23 of the block, q pixels 8-15 and 24-31, as Y0 U Y1 V groups.
    const __m256i p = _mm256_permute2x128_si256(a, b, 0x20);
    const __m256i q = _mm256_permute2x128_si256(a, b, 0x31);
    const __m256i chromaP = _mm256_srli_epi16(p, 8);  // U V U V ... one sample per 16-bit lane
    const __m256i chromaQ = _mm256_srli_epi16(q, 8);
    const __m256i uWords =
        _mm256_packus_epi32(_mm256_and_si256(chromaP, lowWord), _mm256_and_si256(chromaQ, lowWord));
    const __m256i vWords =
        _mm256_packus_epi32(_mm256_srli_epi32(chromaP, 16), _mm256_srli_epi32(chromaQ, 16));
    ChromaTerms lo, hi;
    chromaTerms(uWords, vWords, lo, hi);
    storePixels(pixels(_mm256_and_si256(p, lowByte), lo), pixels(_mm256_and_si256(q, lowByte), hi),
                m, dst + 6 * i);
  }
  if (i < pairs) yuy2RowScalar(tables, src + 4 * i, pairs - i, dst + 6 * i);
}

}  // namespace

const YuvRowConverters kAvx2Rows{i420RowPairAvx2, yuy2RowAvx2};
