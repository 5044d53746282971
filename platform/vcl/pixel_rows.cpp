// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// 24-bit to 32-bit row conversions: scalar, SSSE3 (4 pixels a step) and AVX2 (8 pixels a step).
#include "platform/vcl/pixel_rows.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

inline std::uint32_t loadBgr(const std::uint8_t* p) {
  return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
}

inline void storePixel(std::uint8_t* dst, int i, std::uint32_t v) {
  std::memcpy(dst + 4 * i, &v, 4);
}

// Pixels first..end-1, one at a time.
void plainPixels(std::uint8_t* dst, const std::uint8_t* src, int first, int end) {
  for (int i = first; i < end; ++i)
    storePixel(dst, i, loadBgr(src + 3 * i) | kOpaque);
}
void mirroredPixels(std::uint8_t* dst, const std::uint8_t* src, int count, int first, int end) {
  for (int i = first; i < end; ++i)
    storePixel(dst, i, loadBgr(src + 3 * (count - 1 - i)) | kOpaque);
}

void plainScalar(std::uint8_t* dst, const std::uint8_t* src, int count) {
  plainPixels(dst, src, 0, count);
}
void mirroredScalar(std::uint8_t* dst, const std::uint8_t* src, int count) {
  mirroredPixels(dst, src, count, 0, count);
}

#if defined(__x86_64__)
// The vector loops read 16 bytes for every 4 pixels (12 bytes): the 4 bytes before them. The
// first source pixels, whose bytes before would lie outside the row, go one at a time, and so do
// the ones left over when the steps do not divide the row.
constexpr int kLead = 2;  // pixels before the first one whose 4 preceding bytes are in the row

// Byte shuffles of four pixels at bytes 4-15 of a 16-byte vector to 32-bit pixels, in order and
// reversed; twice, for both 128-bit lanes of AVX2. -1 clears a byte (the alpha is or'ed in).
alignas(32) constexpr std::int8_t kSpread[32] = {4,  5,  6,  -1, 7,  8,  9,  -1, 10, 11, 12,
                                                 -1, 13, 14, 15, -1, 4,  5,  6,  -1, 7,  8,
                                                 9,  -1, 10, 11, 12, -1, 13, 14, 15, -1};
alignas(32) constexpr std::int8_t kReverse[32] = {13, 14, 15, -1, 10, 11, 12, -1, 7,  8,  9,
                                                  -1, 4,  5,  6,  -1, 13, 14, 15, -1, 10, 11,
                                                  12, -1, 7,  8,  9,  -1, 4,  5,  6,  -1};

__attribute__((target("ssse3"))) void plainSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                 int count) {
  const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  int i = count;
  for (; i - 4 >= kLead; i -= 4) {  // from the right end, like plainAvx2
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * (i - 4) - 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * (i - 4)),
                     _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
  }
  plainPixels(dst, src, 0, i < 0 ? 0 : i);
}

// Destination pixels i..i+3 take source pixels count-1-i down to count-4-i; the step reads the
// 4 bytes before those, so the last destination pixels go one at a time.
__attribute__((target("ssse3"))) void mirroredSsse3(std::uint8_t* dst, const std::uint8_t* src,
                                                    int count) {
  const __m128i reverse = _mm_load_si128(reinterpret_cast<const __m128i*>(kReverse));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaque));
  int i = 0;
  for (; i + 4 + kLead <= count; i += 4) {
    const std::uint8_t* s = src + 3 * (count - 4 - i);
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                     _mm_or_si128(_mm_shuffle_epi8(in, reverse), alpha));
  }
  mirroredPixels(dst, src, count, i, count);
}

// Eight pixels a step: the 128-bit lanes take the two groups of four. The steps go from the
// right end of the row to the left: measured over all distances (modulo 4 KiB) between the
// source and destination rows, a forward pass slows down more often and by more, as loads wait
// for earlier stores whose addresses look alike in their low bits. The mirrored rows, whose
// loads and stores move in opposite directions, are not affected.
__attribute__((target("avx2"))) void plainAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                               int count) {
  const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaque));
  int i = count;
  for (; i - 8 >= kLead; i -= 8) {
    const std::uint8_t* s = src + 3 * (i - 8);
    const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 8),
                                           reinterpret_cast<const __m128i*>(s - 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * (i - 8)),
                        _mm256_or_si256(_mm256_shuffle_epi8(in, spread), alpha));
  }
  plainPixels(dst, src, 0, i < 0 ? 0 : i);
}

// As plainAvx2, with non-temporal stores: the window's image is read by the window system,
// not by this thread, so bringing its lines into the cache first (a read of 4 bytes for every
// 4 written) is wasted; measured in the viewer at 1080p, the conversion took 0.47 ms a frame
// instead of 0.75-0.8 and the X server's copy did not slow down. The pixels right of the last
// 32-byte boundary go one at a time first, so that every store is aligned.
__attribute__((target("avx2"))) void plainStreamedAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                                       int count) {
  const auto end = reinterpret_cast<std::uintptr_t>(dst) + 4 * static_cast<std::uintptr_t>(count);
  if ((end & 3) != 0) {  // 32-bit pixels off their 4-byte grid never align
    plainAvx2(dst, src, count);
    return;
  }
  const int unaligned = static_cast<int>((end & 31) / 4);
  int i = count - unaligned < 0 ? 0 : count - unaligned;
  plainPixels(dst, src, i, count);
  const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaque));
  for (; i - 8 >= kLead; i -= 8) {
    const std::uint8_t* s = src + 3 * (i - 8);
    const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 8),
                                           reinterpret_cast<const __m128i*>(s - 4));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 4 * (i - 8)),
                        _mm256_or_si256(_mm256_shuffle_epi8(in, spread), alpha));
  }
  plainPixels(dst, src, 0, i < 0 ? 0 : i);
}

__attribute__((target("avx2"))) void mirroredAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                                  int count) {
  const __m256i reverse = _mm256_load_si256(reinterpret_cast<const __m256i*>(kReverse));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(kOpaque));
  int i = 0;
  for (; i + 8 + kLead <= count; i += 8) {
    // Source pixels count-8-i .. count-1-i: the low lane takes the upper four.
    const std::uint8_t* s = src + 3 * (count - 8 - i);
    const __m256i in = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s - 4),
                                           reinterpret_cast<const __m128i*>(s + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_or_si256(_mm256_shuffle_epi8(in, reverse), alpha));
  }
  mirroredPixels(dst, src, count, i, count);
}

#endif

const BgrRowConverters kScalarRows{plainScalar, mirroredScalar, plainScalar};
#if defined(__x86_64__)
const BgrRowConverters kSsse3Rows{plainSsse3, mirroredSsse3, plainSsse3};
const BgrRowConverters kAvx2Rows{plainAvx2, mirroredAvx2, plainStreamedAvx2};
#endif

}  // namespace

void finishStreamedRows() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

bool pixelRowPathSupported(PixelRowPath path) {
  switch (path) {
    case PixelRowPath::kScalar:
      return true;
#if defined(__x86_64__)
    case PixelRowPath::kSsse3:
      __builtin_cpu_init();
      return __builtin_cpu_supports("ssse3");
    case PixelRowPath::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
    default:
      return false;
#endif
  }
  return false;
}

const char* pixelRowPathName(PixelRowPath path) {
  switch (path) {
    case PixelRowPath::kScalar:
      return "scalar";
    case PixelRowPath::kSsse3:
      return "ssse3";
    case PixelRowPath::kAvx2:
      return "avx2";
  }
  return "unknown";
}

const BgrRowConverters& bgrRowConverters(PixelRowPath path) {
  switch (path) {
#if defined(__x86_64__)
    case PixelRowPath::kSsse3:
      return kSsse3Rows;
    case PixelRowPath::kAvx2:
      return kAvx2Rows;
#endif
    default:
      return kScalarRows;
  }
}

const BgrRowConverters& bgrRowConverters() {
  static const BgrRowConverters& fastest = []() -> const BgrRowConverters& {
    PixelRowPath best = PixelRowPath::kScalar;
    for (PixelRowPath path : kAllPixelRowPaths) {
      if (pixelRowPathSupported(path)) best = path;
    }
    return bgrRowConverters(best);
  }();
  return fastest;
}
