// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// AVX2 row operations of the repacks: byte shuffles within 128-bit lanes and one cross-lane
// permute, 64 bytes a step. This file alone is compiled with -mavx2.
#include <immintrin.h>

#include "platform/dshow/repack/repack_rows.h"

namespace {

__m256i load(const BYTE* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
void store(BYTE* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

void splitPairs(const BYTE* src, BYTE* first, BYTE* second, std::size_t pairs) {
  // Within each lane: its eight first bytes, then its eight second bytes. The permute then
  // gathers the first bytes of both lanes in the low half and the second bytes in the high.
  const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2,
                                         4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  std::size_t i = 0;
  for (; i + 32 <= pairs; i += 32) {
    const __m256i a = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load(src + 2 * i), split),
                                               _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i b = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load(src + 2 * i + 32), split),
                                               _MM_SHUFFLE(3, 1, 2, 0));
    store(first + i, _mm256_permute2x128_si256(a, b, 0x20));
    store(second + i, _mm256_permute2x128_si256(a, b, 0x31));
  }
  splitPairsScalar(src + 2 * i, first + i, second + i, pairs - i);
}

void swapPairs(const BYTE* src, BYTE* dst, std::size_t pairs) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  std::size_t i = 0;
  for (; i + 32 <= pairs; i += 32) {
    store(dst + 2 * i, _mm256_shuffle_epi8(load(src + 2 * i), swap));
    store(dst + 2 * i + 32, _mm256_shuffle_epi8(load(src + 2 * i + 32), swap));
  }
  swapPairsScalar(src + 2 * i, dst + 2 * i, pairs - i);
}

void swapChroma(const BYTE* src, BYTE* dst, std::size_t groups) {
  const __m256i swap = _mm256_setr_epi8(0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 0, 3,
                                        2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13);
  std::size_t i = 0;
  for (; i + 16 <= groups; i += 16) {
    store(dst + 4 * i, _mm256_shuffle_epi8(load(src + 4 * i), swap));
    store(dst + 4 * i + 32, _mm256_shuffle_epi8(load(src + 4 * i + 32), swap));
  }
  swapChromaScalar(src + 4 * i, dst + 4 * i, groups - i);
}

}  // namespace

const RepackRows kAvx2RepackRows{splitPairs, swapPairs, swapChroma};
