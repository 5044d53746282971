// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Filtered scaling of 24-bit pictures onto 32-bit or 24-bit surfaces: the geometry of a
// picture fitted into a box, the area filter's taps, and its row passes for each instruction
// set level.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/pixel_surface.h"

// The largest rectangle of the picture's aspect ratio (rounded to whole pixels, at least one
// pixel each way) that fits a box of boxWidth x boxHeight, centred in it (a margin of odd width
// leaves its extra pixel on the right or bottom). Empty when the picture or the box is.
TARNELO_EXPORT TRect fitRect(int width, int height, int boxWidth, int boxHeight);

// The area filter: destination pixel d of n covers the source span [d * m / n, (d + 1) * m / n)
// of m source pixels, and takes each source pixel it overlaps weighted by the overlap. Weights
// are whole numbers that add up to kScaleWeightTotal for each destination pixel; each channel
// is (sum of weight * sample + kScaleWeightTotal / 2) >> kScaleWeightBits, first down the
// columns into a row of source width, then along that row. Enlarging, a destination pixel
// overlaps one or two source pixels, so edges blend over one pixel; reducing, every source
// pixel counts, so the picture does not alias.
inline constexpr int kScaleWeightBits = 6;
inline constexpr int kScaleWeightTotal = 1 << kScaleWeightBits;

// The taps of one axis: destination position d takes source positions first[d] ..
// first[d] + taps - 1 with weights[d * taps + k]. taps is even (the row passes take taps in
// pairs), unused taps weigh 0, and first[d] + taps never exceeds max(m, taps).
struct ScaleAxis {
  int taps = 0;
  std::vector<int> first;
  std::vector<std::uint8_t> weights;
};
TARNELO_EXPORT void makeScaleAxis(int sourceLength, int destLength, bool reversed, ScaleAxis& axis);

// The implementations of the row passes; each writes the same bytes. kScalar runs everywhere.
enum class ScaleRowPath { kScalar, kAvx2 };
inline constexpr ScaleRowPath kAllScaleRowPaths[] = {ScaleRowPath::kScalar, ScaleRowPath::kAvx2};
TARNELO_EXPORT bool scaleRowPathSupported(ScaleRowPath path);
TARNELO_EXPORT const char* scaleRowPathName(ScaleRowPath path);

// Down the columns: dst[i] = (sum over k < taps of weights[k] * rows[k][i] + 32) >> 6 for the
// bytes begin <= i < end of the rows; taps is even.
using ScaleColumnsFn = void (*)(std::uint8_t* dst, const std::uint8_t* const* rows,
                                const std::uint8_t* weights, int taps, int begin, int end);
// The taps of the pass along a row, laid out for it. Pixel x takes, for each pair p < pairs,
// source pixels first[x] + 2p and first[x] + 2p + 1 with the weights at
// pairWeights[8 * (p * width + x)] (w0, w1, w0, w1, w0, w1, 0, 0).
//
// Where the bytes that two neighbouring pixels x and x + 1 (x even) take from one pair lie
// within 16 bytes for every such two, a vector pass reads them with one 16-byte load at byte
// offset sideBySide[x / 2] + 6p and puts them in place with the byte shuffle
// shuffles[16 * (x / 2)]; otherwise both are empty.
//
// A row halved exactly (each pixel x takes source pixels 2x and 2x + 1, or mirrored
// 2 (width - 1 - x) and the one after it, at 32 each) is marked: each channel is then the
// rounded-up mean (a + b + 1) >> 1 of the two, which a vector pass may take directly.
enum class ScaleHalving { kNo, kPlain, kMirrored };
struct ScaleAlongTaps {
  int width = 0;
  int pairs = 0;
  std::vector<int> first;
  std::vector<std::uint8_t> pairWeights;
  std::vector<int> sideBySide;
  std::vector<std::int8_t> shuffles;
  ScaleHalving halving = ScaleHalving::kNo;
};
TARNELO_EXPORT void makeScaleAlongTaps(const ScaleAxis& axis, ScaleAlongTaps& taps);
// Along a row of 24-bit pixels to the 32-bit pixels begin..end-1 (blue, green, red, 0xFF),
// written from dst on. The pass may read up to 16 bytes from the start of each pair's first
// source pixel.
using ScaleAlongFn = void (*)(std::uint8_t* dst, const std::uint8_t* src,
                              const ScaleAlongTaps& taps, int begin, int end);
struct ScaleRows {
  ScaleColumnsFn columns;
  ScaleAlongFn along;
};
// The passes of `path`; call them only when scaleRowPathSupported(path).
TARNELO_EXPORT const ScaleRows& scaleRows(ScaleRowPath path);
// The passes of the fastest path this processor runs.
TARNELO_EXPORT const ScaleRows& scaleRows();

// What a repeated scaling of the same sizes keeps between calls: the taps of both axes and
// the row buffers, so that a frame costs no allocation.
struct ScaleTables {
  int sourceWidth = 0, sourceHeight = 0, destWidth = 0, destHeight = 0;
  bool mirrored = false;
  ScaleAxis columns;  // along a row
  ScaleAxis rows;     // down the columns
  ScaleAlongTaps along;
  std::vector<const std::uint8_t*> rowPointers;
  std::vector<std::uint8_t> filtered;  // one row of source width, filtered down the columns
  std::vector<std::uint8_t> wide;      // one destination row of 32-bit pixels, for 24-bit targets
};

// The largest width and height scalePixels scales to; a larger rectangle draws nothing.
inline constexpr int kScaleSizeLimit = 1 << 16;

// Scales all of the 24-bit picture `src` into `dstRect` of `dst`, clipped to `dst`, with the
// area filter; only the source columns the part inside `dst` takes are read. A rectangle whose
// right edge lies before its left edge covers the columns right..left-1 and shows the picture
// mirrored left to right. `src` and `dst` must not share memory.
TARNELO_EXPORT void scalePixels(const PixelSurface& dst, const TRect& dstRect,
                                const PixelSurface& src, ScaleTables& tables,
                                const ScaleRows& rows = scaleRows());
