// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// SSSE3 row operations of the repacks: one byte shuffle per 16 bytes, 32 bytes a step. This
// file alone is compiled with -mssse3.
#include <tmmintrin.h>

#include "platform/dshow/repack/repack_rows.h"

namespace {

__m128i load(const BYTE* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store(BYTE* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

void splitPairs(const BYTE* src, BYTE* first, BYTE* second, std::size_t pairs) {
  // The eight first bytes, then the eight second bytes.
  const __m128i split = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  std::size_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const __m128i a = _mm_shuffle_epi8(load(src + 2 * i), split);
    const __m128i b = _mm_shuffle_epi8(load(src + 2 * i + 16), split);
    store(first + i, _mm_unpacklo_epi64(a, b));
    store(second + i, _mm_unpackhi_epi64(a, b));
  }
  splitPairsScalar(src + 2 * i, first + i, second + i, pairs - i);
}

void swapPairs(const BYTE* src, BYTE* dst, std::size_t pairs) {
  const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  std::size_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    store(dst + 2 * i, _mm_shuffle_epi8(load(src + 2 * i), swap));
    store(dst + 2 * i + 16, _mm_shuffle_epi8(load(src + 2 * i + 16), swap));
  }
  swapPairsScalar(src + 2 * i, dst + 2 * i, pairs - i);
}

void swapChroma(const BYTE* src, BYTE* dst, std::size_t groups) {
  const __m128i swap = _mm_setr_epi8(0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13);
  std::size_t i = 0;
  for (; i + 8 <= groups; i += 8) {
    store(dst + 4 * i, _mm_shuffle_epi8(load(src + 4 * i), swap));
    store(dst + 4 * i + 16, _mm_shuffle_epi8(load(src + 4 * i + 16), swap));
  }
  swapChromaScalar(src + 4 * i, dst + 4 * i, groups - i);
}

}  // namespace

const RepackRows kSsse3RepackRows{splitPairs, swapPairs, swapChroma};
