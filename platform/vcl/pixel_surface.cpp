// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Copies, fills and stretches between 24-bit and 32-bit pixel rows.
#include "platform/vcl/pixel_surface.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/pixel_rows.h"

namespace {

inline std::uint32_t loadBgr(const std::uint8_t* p) {
  return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
}

inline std::uint32_t loadPixel(const std::uint8_t* p, PixelLayout layout) {
  if (layout == PixelLayout::kBgr24) return loadBgr(p);
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v & 0xFFFFFF;
}

void xrgbRowToBgr(std::uint8_t* dst, const std::uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) {
    dst[3 * i] = src[4 * i];
    dst[3 * i + 1] = src[4 * i + 1];
    dst[3 * i + 2] = src[4 * i + 2];
  }
}

// The visible part of one axis of a stretch: destination positions first..first+count-1
// (ascending) take source positions table[0..count-1].
struct AxisMap {
  int first = 0;
  int count = 0;
};

// Builds the source index of every visible destination position along one axis.
AxisMap mapAxis(int dstFrom, int dstTo, int dstLimit, int srcFrom, int srcTo, int srcLimit,
                std::vector<int>& table) {
  table.clear();
  const std::int64_t dstLen = dstTo - static_cast<std::int64_t>(dstFrom);
  const std::int64_t srcLen = srcTo - static_cast<std::int64_t>(srcFrom);
  if (dstLen == 0 || srcLen == 0) return {};
  const std::int64_t n = dstLen < 0 ? -dstLen : dstLen;
  const std::int64_t m = srcLen < 0 ? -srcLen : srcLen;
  const int srcStep = srcLen < 0 ? -1 : 1;
  // Destination positions in ascending order: k = 0..n-1 stands for the position
  // dstFrom + k (forwards) or dstTo + 1 + k (backwards, where i counts from the far end).
  const std::int64_t base = dstLen > 0 ? dstFrom : static_cast<std::int64_t>(dstTo) + 1;
  std::int64_t kBegin = std::max<std::int64_t>(0, -base);
  std::int64_t kEnd = std::min<std::int64_t>(n, dstLimit - base);
  AxisMap map;
  for (std::int64_t k = kBegin; k < kEnd; ++k) {
    const std::int64_t i = dstLen > 0 ? k : n - 1 - k;
    const std::int64_t s = srcFrom + srcStep * (i * m / n);
    if (s < 0 || s >= srcLimit) {
      if (!table.empty()) break;  // the source index is monotonic: nothing further fits
      continue;
    }
    if (table.empty()) map.first = static_cast<int>(base + k);
    table.push_back(static_cast<int>(s));
  }
  map.count = static_cast<int>(table.size());
  return map;
}

// Splits a column table (source byte offsets, `bytes` per pixel) into runs of consecutive
// source pixels; returns their number.
std::size_t columnRuns(const int* cols, int n, int bytes, std::vector<ColumnRun>& runs) {
  runs.clear();
  for (int i = 0; i < n;) {
    const int step = i + 1 < n ? cols[i + 1] - cols[i] : 0;
    int end = i + 1;
    if (step == bytes || step == -bytes) {
      while (end < n && cols[end] - cols[end - 1] == step)
        ++end;
    }
    const bool mirrored = step == -bytes && end - i > 1;
    runs.push_back({i, end - i, mirrored ? cols[end - 1] : cols[i], mirrored});
    i = end;
  }
  return runs.size();
}

}  // namespace

void fillPixels(const PixelSurface& dst, const TRect& rect, TColor rgb) {
  if (dst.empty()) return;
  const int left = std::max(rect.Left, 0);
  const int right = std::min(rect.Right, dst.width);
  const int top = std::max(rect.Top, 0);
  const int bottom = std::min(rect.Bottom, dst.height);
  if (left >= right || top >= bottom) return;
  const std::uint8_t b = GetBValue(rgb), g = GetGValue(rgb), r = GetRValue(rgb);
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* p = dst.row(y);
    if (dst.layout == PixelLayout::kBgr24) {
      for (int x = left; x < right; ++x) {
        p[3 * x] = b;
        p[3 * x + 1] = g;
        p[3 * x + 2] = r;
      }
    } else {
      const std::uint32_t v = 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) |
                              (static_cast<std::uint32_t>(g) << 8) | b;
      auto* q = reinterpret_cast<std::uint32_t*>(p);
      std::fill(q + left, q + right, v);
    }
  }
}

TColor readPixel(const PixelSurface& src, int x, int y) {
  const std::uint32_t bgr = loadPixel(src.row(y) + x * src.bytesPerPixel(), src.layout);
  // 0x00RRGGBB as read from memory to 0x00BBGGRR.
  return RGB(static_cast<std::uint8_t>(bgr >> 16), static_cast<std::uint8_t>(bgr >> 8),
             static_cast<std::uint8_t>(bgr));
}

void copyPixels(const PixelSurface& dst, int x, int y, const PixelSurface& src,
                PixelWrites writes) {
  if (dst.empty() || src.empty()) return;
  const int srcLeft = std::max(0, -x);
  const int srcTop = std::max(0, -y);
  const int width = std::min(src.width, dst.width - x) - srcLeft;
  const int height = std::min(src.height, dst.height - y) - srcTop;
  if (width <= 0 || height <= 0) return;
  const int dstLeft = x + srcLeft;
  const int sbpp = src.bytesPerPixel(), dbpp = dst.bytesPerPixel();
  const bool streamed = writes == PixelWrites::kStreamed && src.layout == PixelLayout::kBgr24 &&
                        dst.layout != PixelLayout::kBgr24;
  const BgrRowToXrgbFn bgrToXrgb =
      streamed ? bgrRowConverters().plainStreamed : bgrRowConverters().plain;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* s = src.row(srcTop + r) + srcLeft * sbpp;
    std::uint8_t* d = dst.row(y + srcTop + r) + dstLeft * dbpp;
    if (src.layout == dst.layout) {
      std::memcpy(d, s, static_cast<std::size_t>(width) * dbpp);
    } else if (src.layout == PixelLayout::kBgr24) {
      bgrToXrgb(d, s, width);
    } else {
      xrgbRowToBgr(d, s, width);
    }
  }
  if (streamed) finishStreamedRows();
}

void stretchPixels(const PixelSurface& dst, const TRect& dstRect, const PixelSurface& src,
                   const TRect& srcRect, StretchTables& tables) {
  if (dst.empty() || src.empty()) return;
  std::vector<int>& rows = tables.rows;
  std::vector<int>& scratch = tables.columns;
  const AxisMap rowMap = mapAxis(dstRect.Top, dstRect.Bottom, dst.height, srcRect.Top,
                                 srcRect.Bottom, src.height, rows);
  const AxisMap colMap = mapAxis(dstRect.Left, dstRect.Right, dst.width, srcRect.Left,
                                 srcRect.Right, src.width, scratch);
  if (rowMap.count == 0 || colMap.count == 0) return;
  const int sbpp = src.bytesPerPixel(), dbpp = dst.bytesPerPixel();
  // Byte offsets of the source columns, in place of their indexes.
  for (int& c : scratch)
    c *= sbpp;
  const int* cols = scratch.data();
  const int n = colMap.count;
  const std::size_t rowBytes = static_cast<std::size_t>(n) * dbpp;
  // 24-bit rows onto 32-bit rows go run by run when the runs are long: a copy at the same size,
  // plain or mirrored (whose first column repeats when the source rectangle runs from W - 1 to
  // 0), is one or two runs.
  const bool byRuns = src.layout == PixelLayout::kBgr24 && dst.layout == PixelLayout::kXrgb32 &&
                      columnRuns(cols, n, sbpp, tables.runs) * 8 <= static_cast<std::size_t>(n);
  const BgrRowConverters& rowConverters = bgrRowConverters();
  const std::uint8_t* previousDst = nullptr;
  int previousSrcRow = -1;
  for (int r = 0; r < rowMap.count; ++r) {
    std::uint8_t* d = dst.row(rowMap.first + r) + colMap.first * dbpp;
    if (rows[r] == previousSrcRow) {
      std::memcpy(d, previousDst, rowBytes);  // an enlarged picture repeats rows
      continue;
    }
    const std::uint8_t* s = src.row(rows[r]);
    if (byRuns) {
      for (const ColumnRun& run : tables.runs) {
        (run.mirrored ? rowConverters.mirrored : rowConverters.plain)(d + 4 * run.first,
                                                                      s + run.source, run.count);
      }
    } else if (dst.layout == PixelLayout::kXrgb32) {
      auto* out = reinterpret_cast<std::uint32_t*>(d);
      if (src.layout == PixelLayout::kBgr24) {
        // A 4-byte read takes one byte of the next pixel; only the picture's last column
        // could read past the end of the memory, so that one is read bytewise.
        const int lastColumn = (src.width - 1) * 3;
        for (int i = 0; i < n; ++i) {
          std::uint32_t v;
          if (cols[i] != lastColumn) {
            std::memcpy(&v, s + cols[i], 4);
          } else {
            v = loadBgr(s + cols[i]);
          }
          out[i] = v | 0xFF000000u;
        }
      } else {
        for (int i = 0; i < n; ++i)
          std::memcpy(out + i, s + cols[i], 4);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        d[3 * i] = s[cols[i]];
        d[3 * i + 1] = s[cols[i] + 1];
        d[3 * i + 2] = s[cols[i] + 2];
      }
    }
    previousDst = d;
    previousSrcRow = rows[r];
  }
}
