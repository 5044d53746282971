// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// SSE2 row operations of the repacks: 16-bit masks, shifts and packs, 32 bytes a step. This
// file alone is compiled with -msse2 (every x86-64 processor runs it).
#include <emmintrin.h>

#include "platform/dshow/repack/repack_rows.h"

namespace {

__m128i load(const BYTE* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store(BYTE* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

void splitPairs(const BYTE* src, BYTE* first, BYTE* second, std::size_t pairs) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  std::size_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const __m128i a = load(src + 2 * i);
    const __m128i b = load(src + 2 * i + 16);
    store(first + i, _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    store(second + i, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  }
  splitPairsScalar(src + 2 * i, first + i, second + i, pairs - i);
}

void swapPairs(const BYTE* src, BYTE* dst, std::size_t pairs) {
  std::size_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const __m128i a = load(src + 2 * i);
    const __m128i b = load(src + 2 * i + 16);
    store(dst + 2 * i, _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8)));
    store(dst + 2 * i + 16, _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8)));
  }
  swapPairsScalar(src + 2 * i, dst + 2 * i, pairs - i);
}

// In each 32-bit group Y0 V Y1 U (little-endian), bytes 0 and 2 stay, bytes 1 and 3 trade.
__m128i swapChromaOf(__m128i x) {
  const __m128i luma = _mm_set1_epi32(0x00FF00FF);
  const __m128i second = _mm_set1_epi32(0x0000FF00);
  return _mm_or_si128(_mm_and_si128(x, luma),
                      _mm_or_si128(_mm_slli_epi32(_mm_and_si128(x, second), 16),
                                   _mm_and_si128(_mm_srli_epi32(x, 16), second)));
}

void swapChroma(const BYTE* src, BYTE* dst, std::size_t groups) {
  std::size_t i = 0;
  for (; i + 8 <= groups; i += 8) {
    store(dst + 4 * i, swapChromaOf(load(src + 4 * i)));
    store(dst + 4 * i + 16, swapChromaOf(load(src + 4 * i + 16)));
  }
  swapChromaScalar(src + 4 * i, dst + 4 * i, groups - i);
}

}  // namespace

const RepackRows kSse2RepackRows{splitPairs, swapPairs, swapChroma};
