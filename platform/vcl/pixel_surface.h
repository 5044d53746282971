// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Views of pixel memory and the copies, fills and stretches the canvas does on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/vcl/graphics.h"

// 24-bit rows in blue, green, red order, or 32-bit rows that read as 0xFFRRGGBB words
// (bytes blue, green, red, 0xFF: Qt's Format_RGB32 on a little-endian machine).
enum class PixelLayout { kBgr24, kXrgb32 };

// A view of a picture's memory; it owns nothing. Row 0 is the top row of the picture;
// when bottomUp is set it lies last in memory.
struct PixelSurface {
  std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // bytes from one row to the next in memory
  PixelLayout layout = PixelLayout::kBgr24;
  bool bottomUp = false;

  bool empty() const { return bits == nullptr || width <= 0 || height <= 0; }
  int bytesPerPixel() const { return layout == PixelLayout::kBgr24 ? 3 : 4; }
  std::uint8_t* row(int y) const {
    return bits + static_cast<std::ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride;
  }
};

// Fills `rect` (clipped to the surface) with an RGB colour (0x00BBGGRR).
TARNELO_EXPORT void fillPixels(const PixelSurface& dst, const TRect& rect, TColor rgb);

// Reads one pixel as 0x00BBGGRR; (x, y) must lie inside the surface.
TARNELO_EXPORT TColor readPixel(const PixelSurface& src, int x, int y);

// How a copy writes its destination: kStreamed past the processor's caches, for an image this
// thread does not read again (the window's, which the window system reads).
enum class PixelWrites { kCached, kStreamed };

// Copies all of `src` with its top-left corner at (x, y) of `dst`, clipped to `dst`.
TARNELO_EXPORT void copyPixels(const PixelSurface& dst, int x, int y, const PixelSurface& src,
                               PixelWrites writes = PixelWrites::kCached);

// Nearest-neighbour stretch of the source rectangle onto the destination rectangle. A
// rectangle whose right (or bottom) edge lies before its left (or top) edge runs backwards:
// it covers the columns left, left-1, ..., right+1, so a source rectangle from W-1 to 0
// shows the picture mirrored. Destination column k of n takes source column
// left + sign * floor(k * |source width| / n); pixels that fall outside either surface are
// left alone. `tables` keeps the row and column tables between calls so that a repeated
// stretch costs no allocation. `src` and `dst` must not share memory.
// Destination columns first..first+count-1 that take consecutive source pixels, from the one
// at byte offset `source` of the row onwards (or, mirrored, backwards to it).
struct ColumnRun {
  int first;
  int count;
  int source;
  bool mirrored;
};
struct StretchTables {
  std::vector<int> rows;
  std::vector<int> columns;
  std::vector<ColumnRun> runs;
};
TARNELO_EXPORT void stretchPixels(const PixelSurface& dst, const TRect& dstRect,
                                  const PixelSurface& src, const TRect& srcRect,
                                  StretchTables& tables);
