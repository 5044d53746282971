// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The band driver of the fused pass and its scalar reference kernels.
#include "platform/jpeg/jpeg_fused.h"

#include <algorithm>
#include <vector>

#include "platform/jpeg/jpeg_fused_rows.h"

namespace jpeg_fused {

namespace {

// Turns planar Y, Cb and Cr samples into packed three-byte pixels, one output row at a time.
// convertYccRows picks a kernel set once per call; for each row upsampleChroma then brings both
// chroma components to full width as 16-bit samples, and the colour kernel merges them with the
// luma row. A row's pixels depend only on the planes, so separate row ranges can be converted in
// separate calls.
constexpr int kScaleBits = 16;
constexpr int kOneHalf = 1 << (kScaleBits - 1);
// Adding 0.5 before the cast rounds to nearest only for x >= 0, so the tables negate the result,
// not the argument. fix(1.40200) is 91881.
constexpr int fix(double x) {
  return static_cast<int>(x * (1 << kScaleBits) + 0.5);
}

void widenScalar(const std::uint8_t* src, int n, std::int16_t* dst) {
  for (int i = 0; i < n; ++i)
    dst[i] = src[i];
}

void columnSumsScalar(const std::uint8_t* nearRow, const std::uint8_t* farRow, int n,
                      std::int16_t* dst) {
  for (int i = 0; i < n; ++i)
    dst[i] = static_cast<std::int16_t>(3 * nearRow[i] + farRow[i]);
}

// Reads src[-1] and src[n], so the caller must fill one sample beyond each end. Writes 2 * n
// samples, one more than an odd picture width.
void triangleScalar(const std::int16_t* src, int n, int evenBias, int oddBias, int shift,
                    std::int16_t* dst) {
  for (int i = 0; i < n; ++i) {
    const int c = 3 * src[i];
    dst[2 * i] = static_cast<std::int16_t>((c + src[i - 1] + evenBias) >> shift);
    dst[2 * i + 1] = static_cast<std::int16_t>((c + src[i + 1] + oddBias) >> shift);
  }
}

void colourScalar(const std::uint8_t* y, const std::int16_t* cb, const std::int16_t* cr, int n,
                  bool bgr, std::uint8_t* out) {
  const ColourTables& t = colourTables();
  for (int i = 0; i < n; ++i, out += 3)
    colourPixel(t, y[i], cb[i], cr[i], bgr, out);
}

}  // namespace

ColourTables::ColourTables() {
  for (int i = 0; i < 256; ++i) {
    const int x = i - 128;
    crR[i] = (fix(1.40200) * x + kOneHalf) >> kScaleBits;
    cbB[i] = (fix(1.77200) * x + kOneHalf) >> kScaleBits;
    // The green terms stay scaled by 1 << kScaleBits; only cbG carries the half, so their sum is
    // rounded once.
    crG[i] = -fix(0.71414) * x;
    cbG[i] = -fix(0.34414) * x + kOneHalf;
  }
}

const ColourTables& colourTables() {
  static const ColourTables tables;
  return tables;
}

const RowKernels& scalarKernels() {
  static constexpr RowKernels kernels{widenScalar, columnSumsScalar, triangleScalar, colourScalar};
  return kernels;
}

}  // namespace jpeg_fused

using jpeg_fused::kRowPad;
using jpeg_fused::RowKernels;

JpegSimd bestJpegSimd() {
  static const JpegSimd best = __builtin_cpu_supports("avx2") ? JpegSimd::kAvx2 : JpegSimd::kScalar;
  return best;
}

namespace {

const RowKernels& kernelsFor(JpegSimd simd) {
  if (simd == JpegSimd::kBest) simd = bestJpegSimd();
  return simd == JpegSimd::kAvx2 ? jpeg_fused::avx2Kernels() : jpeg_fused::scalarKernels();
}

// One chroma component of output row `row`: libjpeg's fancy upsampling when the chroma row
// has more than two samples, else plain replication (as libjpeg does for such narrow rows).
void upsampleChroma(const RowKernels& k, const YccPlanes& p, int component, int row,
                    std::int16_t* edge, std::int16_t* out) {
  const int chromaWidth = (p.width + (1 << p.hShift) - 1) >> p.hShift;
  const int chromaHeight = (p.height + (1 << p.vShift) - 1) >> p.vShift;
  const int c = row >> p.vShift;
  const std::uint8_t* nearRow = p.plane[component] + std::size_t(c) * p.stride[component];
  if (p.hShift == 0) {
    k.widen(nearRow, p.width, out);
    return;
  }
  if (chromaWidth <= 2) {
    for (int x = 0; x < p.width; ++x)
      out[x] = nearRow[x >> 1];
    return;
  }
  if (p.vShift == 0) {
    k.widen(nearRow, chromaWidth, edge + 1);
    // Repeating the end samples makes the outermost outputs equal them: (3 * s + s + 1) >> 2 is s.
    edge[0] = edge[1];
    edge[chromaWidth + 1] = edge[chromaWidth];
    k.triangle(edge + 1, chromaWidth, 1, 2, 2, out);
    return;
  }
  // Even rows lean on the chroma row above, odd rows on the one below: row 5 uses chroma rows 2
  // and 3. Clamping to chromaHeight keeps padding rows out of the picture's last row.
  const int f = (row & 1) ? std::min(c + 1, chromaHeight - 1) : std::max(c - 1, 0);
  const std::uint8_t* farRow = p.plane[component] + std::size_t(f) * p.stride[component];
  k.columnSums(nearRow, farRow, chromaWidth, edge + 1);
  edge[0] = edge[1];
  edge[chromaWidth + 1] = edge[chromaWidth];
  // The column sums already weigh 4, so the total weight is 16: flat chroma of 100 gives (1600 +
  // 8) >> 4 = 100.
  k.triangle(edge + 1, chromaWidth, 8, 7, 4, out);
}

}  // namespace

// `out` addresses row 0 of the picture, not firstRow. The buffers are allocated before the first
// row, so std::bad_alloc leaves the pixels untouched.
void convertYccRows(const YccPlanes& planes, int firstRow, int endRow, bool bgr, std::uint8_t* out,
                    std::ptrdiff_t stride, JpegSimd simd) {
  const RowKernels& k = kernelsFor(simd);
  const std::size_t samples = std::size_t(planes.width) + 2 * kRowPad;
  std::vector<std::int16_t> cb(samples), cr(samples), edge(samples);
  for (int row = firstRow; row < endRow; ++row) {
    upsampleChroma(k, planes, 1, row, edge.data(), cb.data());
    upsampleChroma(k, planes, 2, row, edge.data(), cr.data());
    k.colour(planes.plane[0] + std::size_t(row) * planes.stride[0], cb.data(), cr.data(),
             planes.width, bgr, out + row * stride);
  }
}
