// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The row kernels behind convertYccRows, one set per instruction set. Internal to
// platform/jpeg.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpeg_fused {

// Sample buffers are padded: a kernel may read and write up to kRowPad samples past the
// `n` it is given.
inline constexpr int kRowPad = 64;

struct RowKernels {
  // dst[i] = src[i], i < n.
  void (*widen)(const std::uint8_t* src, int n, std::int16_t* dst);
  // dst[i] = 3 * nearRow[i] + farRow[i], i < n.
  void (*columnSums)(const std::uint8_t* nearRow, const std::uint8_t* farRow, int n,
                     std::int16_t* dst);
  // Triangle filter doubling the width: with c = src[i] (src[-1] and src[n] hold the edge
  // samples again), dst[2i] = (3c + src[i-1] + evenBias) >> shift and
  // dst[2i+1] = (3c + src[i+1] + oddBias) >> shift.
  void (*triangle)(const std::int16_t* src, int n, int evenBias, int oddBias, int shift,
                   std::int16_t* dst);
  // `n` pixels from luma bytes and per-pixel Cb, Cr into three bytes each.
  void (*colour)(const std::uint8_t* y, const std::int16_t* cb, const std::int16_t* cr, int n,
                 bool bgr, std::uint8_t* out);
};

const RowKernels& scalarKernels();
const RowKernels& avx2Kernels();

// libjpeg's fixed-point colour terms for a chroma sample (jdcolor.c's tables).
struct ColourTables {
  int crR[256], cbB[256], crG[256], cbG[256];
  ColourTables();
};
const ColourTables& colourTables();

inline std::uint8_t clampByte(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The scalar pixel, for kernels' tails.
inline void colourPixel(const ColourTables& t, int y, int cb, int cr, bool bgr, std::uint8_t* out) {
  const std::uint8_t r = clampByte(y + t.crR[cr]);
  const std::uint8_t g = clampByte(y + ((t.cbG[cb] + t.crG[cr]) >> 16));
  const std::uint8_t b = clampByte(y + t.cbB[cb]);
  out[0] = bgr ? b : r;
  out[1] = g;
  out[2] = bgr ? r : b;
}

}  // namespace jpeg_fused
