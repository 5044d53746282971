// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The fitted rectangle, the area filter's taps, the scalar row passes, the choice of path and
// the scaling of a whole picture.
#include "platform/vcl/scale_pixels.h"

#include <algorithm>
#include <cstring>

// The AVX2 passes, defined in scale_rows_avx2.cpp, which alone is compiled for AVX2.
extern const ScaleRows kScaleRowsAvx2;

namespace {

constexpr int kRound = kScaleWeightTotal / 2;

void columnsScalar(std::uint8_t* dst, const std::uint8_t* const* rows, const std::uint8_t* weights,
                   int taps, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    int sum = kRound;
    for (int k = 0; k < taps; ++k)
      sum += weights[k] * rows[k][i];
    dst[i] = static_cast<std::uint8_t>(sum >> kScaleWeightBits);
  }
}

void alongScalar(std::uint8_t* dst, const std::uint8_t* src, const ScaleAlongTaps& taps, int begin,
                 int end) {
  for (int x = begin; x < end; ++x, dst += 4) {
    int sum[3] = {kRound, kRound, kRound};
    for (int p = 0; p < taps.pairs; ++p) {
      const std::uint8_t* w =
          taps.pairWeights.data() + 8 * (static_cast<std::ptrdiff_t>(p) * taps.width + x);
      const std::uint8_t* s = src + 3 * (taps.first[static_cast<std::size_t>(x)] + 2 * p);
      for (int c = 0; c < 3; ++c)
        sum[c] += w[0] * s[c] + w[1] * s[3 + c];
    }
    dst[0] = static_cast<std::uint8_t>(sum[0] >> kScaleWeightBits);
    dst[1] = static_cast<std::uint8_t>(sum[1] >> kScaleWeightBits);
    dst[2] = static_cast<std::uint8_t>(sum[2] >> kScaleWeightBits);
    dst[3] = 0xFF;
  }
}

const ScaleRows kScaleRowsScalar{columnsScalar, alongScalar};

// Destination pixels of 32 bits into 24-bit ones.
void xrgbToBgr(std::uint8_t* dst, const std::uint8_t* src, int count) {
  for (int i = 0; i < count; ++i) {
    dst[3 * i] = src[4 * i];
    dst[3 * i + 1] = src[4 * i + 1];
    dst[3 * i + 2] = src[4 * i + 2];
  }
}

// Whether the axis halves its source exactly, in order or mirrored.
ScaleHalving halvingOf(const ScaleAxis& axis) {
  const int count = static_cast<int>(axis.first.size());
  if (axis.taps != 2) return ScaleHalving::kNo;
  bool plain = true, mirrored = true;
  for (int x = 0; x < count; ++x) {
    const std::size_t at = static_cast<std::size_t>(x);
    if (axis.weights[2 * at] != kScaleWeightTotal / 2 ||
        axis.weights[2 * at + 1] != kScaleWeightTotal / 2)
      return ScaleHalving::kNo;
    plain = plain && axis.first[at] == 2 * x;
    mirrored = mirrored && axis.first[at] == 2 * (count - 1 - x);
  }
  return plain ? ScaleHalving::kPlain : mirrored ? ScaleHalving::kMirrored : ScaleHalving::kNo;
}

}  // namespace

void makeScaleAlongTaps(const ScaleAxis& axis, ScaleAlongTaps& taps) {
  const int count = static_cast<int>(axis.first.size());
  taps.width = count;
  taps.pairs = axis.taps / 2;
  taps.first = axis.first;
  taps.pairWeights.assign(static_cast<std::size_t>(8) * taps.pairs * count, 0);
  for (int p = 0; p < taps.pairs; ++p) {
    for (int x = 0; x < count; ++x) {
      const std::uint8_t w0 = axis.weights[static_cast<std::size_t>(x) * axis.taps + 2 * p];
      const std::uint8_t w1 = axis.weights[static_cast<std::size_t>(x) * axis.taps + 2 * p + 1];
      std::uint8_t* w = taps.pairWeights.data() + 8 * (static_cast<std::size_t>(p) * count + x);
      for (int c = 0; c < 3; ++c) {
        w[2 * c] = w0;
        w[2 * c + 1] = w1;
      }
    }
  }
  taps.halving = halvingOf(axis);
  // Blue, green, red of the pair's two source pixels side by side, then two zero bytes.
  constexpr int kOrder[6] = {0, 3, 1, 4, 2, 5};
  taps.sideBySide.clear();
  taps.shuffles.clear();
  for (int x = 0; x + 1 < count; x += 2) {
    const int a = 3 * axis.first[static_cast<std::size_t>(x)];
    const int b = 3 * axis.first[static_cast<std::size_t>(x) + 1];
    const int base = std::min(a, b);
    if (std::max(a, b) - base + 6 > 16) {
      taps.sideBySide.clear();
      taps.shuffles.clear();
      return;
    }
    taps.sideBySide.push_back(base);
    for (const int from : {a, b}) {
      for (const int byte : kOrder)
        taps.shuffles.push_back(static_cast<std::int8_t>(from - base + byte));
      taps.shuffles.push_back(-128);
      taps.shuffles.push_back(-128);
    }
  }
}

TRect fitRect(int width, int height, int boxWidth, int boxHeight) {
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return Rect(0, 0, 0, 0);
  const std::int64_t w = width, h = height, bw = boxWidth, bh = boxHeight;
  std::int64_t fw = bw, fh = bh;
  if (w * bh >= h * bw) {
    fh = std::clamp<std::int64_t>((2 * bw * h + w) / (2 * w), 1, bh);  // as wide as the box
  } else {
    fw = std::clamp<std::int64_t>((2 * bh * w + h) / (2 * h), 1, bw);  // as high as the box
  }
  const int left = static_cast<int>((bw - fw) / 2);
  const int top = static_cast<int>((bh - fh) / 2);
  return Rect(left, top, left + static_cast<int>(fw), top + static_cast<int>(fh));
}

void makeScaleAxis(int m, int n, bool reversed, ScaleAxis& axis) {
  axis.first.assign(static_cast<std::size_t>(n), 0);
  std::vector<int> firsts(static_cast<std::size_t>(n));
  std::vector<std::vector<std::uint8_t>> spans(static_cast<std::size_t>(n));
  int taps = 0;
  for (int d = 0; d < n; ++d) {
    // In units of 1/n source pixel: the span is [d * m, (d + 1) * m), source pixel s is
    // [s * n, (s + 1) * n). Weights are the rounded running sums of the overlaps, so they add
    // up to exactly kScaleWeightTotal.
    const std::int64_t from = static_cast<std::int64_t>(d) * m;
    const std::int64_t to = from + m;
    const int sBegin = static_cast<int>(from / n);
    const int sEnd = static_cast<int>((to + n - 1) / n);
    std::int64_t covered = 0;
    int previous = 0;
    std::vector<std::uint8_t>& span = spans[static_cast<std::size_t>(d)];
    int start = sBegin;
    for (int s = sBegin; s < sEnd; ++s) {
      covered += std::min<std::int64_t>(std::int64_t{s + 1} * n, to) -
                 std::max<std::int64_t>(std::int64_t{s} * n, from);
      const int running = static_cast<int>((2 * kScaleWeightTotal * covered + m) / (2 * m));
      const int weight = running - previous;
      previous = running;
      if (span.empty() && weight == 0) {
        start = s + 1;  // a sliver that rounds to nothing
        continue;
      }
      span.push_back(static_cast<std::uint8_t>(weight));
    }
    while (!span.empty() && span.back() == 0)
      span.pop_back();
    firsts[static_cast<std::size_t>(d)] = start;
    taps = std::max(taps, static_cast<int>(span.size()));
  }
  taps += taps % 2;
  axis.taps = taps;
  axis.weights.assign(static_cast<std::size_t>(n) * taps, 0);
  const int lastFirst = std::max(0, m - taps);
  for (int d = 0; d < n; ++d) {
    const int source = reversed ? n - 1 - d : d;
    const std::vector<std::uint8_t>& span = spans[static_cast<std::size_t>(source)];
    // Moved left so that the unused taps stay inside the picture; the weights move with it.
    const int first = std::min(firsts[static_cast<std::size_t>(source)], lastFirst);
    const int shift = firsts[static_cast<std::size_t>(source)] - first;
    axis.first[static_cast<std::size_t>(d)] = first;
    std::copy(span.begin(), span.end(),
              axis.weights.begin() + static_cast<std::ptrdiff_t>(d) * taps + shift);
  }
}

bool scaleRowPathSupported(ScaleRowPath path) {
  switch (path) {
    case ScaleRowPath::kScalar:
      return true;
    case ScaleRowPath::kAvx2:
#if defined(__x86_64__)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

const char* scaleRowPathName(ScaleRowPath path) {
  return path == ScaleRowPath::kAvx2 ? "avx2" : "scalar";
}

const ScaleRows& scaleRows(ScaleRowPath path) {
  return path == ScaleRowPath::kAvx2 ? kScaleRowsAvx2 : kScaleRowsScalar;
}

const ScaleRows& scaleRows() {
  static const ScaleRows& fastest = scaleRows(
      scaleRowPathSupported(ScaleRowPath::kAvx2) ? ScaleRowPath::kAvx2 : ScaleRowPath::kScalar);
  return fastest;
}

void scalePixels(const PixelSurface& dst, const TRect& dstRect, const PixelSurface& src,
                 ScaleTables& t, const ScaleRows& rows) {
  if (dst.empty() || src.empty() || src.layout != PixelLayout::kBgr24) return;
  const bool mirrored = dstRect.Right < dstRect.Left;
  const int left = std::min(dstRect.Left, dstRect.Right);
  const int top = std::min(dstRect.Top, dstRect.Bottom);
  const std::int64_t width = std::int64_t{std::max(dstRect.Left, dstRect.Right)} - left;
  const std::int64_t height = std::int64_t{std::max(dstRect.Top, dstRect.Bottom)} - top;
  // Only the part inside the destination is computed.
  const int x0 = static_cast<int>(std::max<std::int64_t>(0, -std::int64_t{left}));
  const int x1 = static_cast<int>(std::min<std::int64_t>(width, std::int64_t{dst.width} - left));
  const int y0 = static_cast<int>(std::max<std::int64_t>(0, -std::int64_t{top}));
  const int y1 = static_cast<int>(std::min<std::int64_t>(height, std::int64_t{dst.height} - top));
  if (x0 >= x1 || y0 >= y1 || width > kScaleSizeLimit || height > kScaleSizeLimit) return;
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  if (t.sourceWidth != src.width || t.sourceHeight != src.height || t.destWidth != w ||
      t.destHeight != h || t.mirrored != mirrored) {
    makeScaleAxis(src.width, w, mirrored, t.columns);
    makeScaleAxis(src.height, h, false, t.rows);
    makeScaleAlongTaps(t.columns, t.along);
    t.rowPointers.resize(static_cast<std::size_t>(t.rows.taps));
    // The pass along a row reads up to 16 bytes from a pair's first pixel, and the taps may
    // run past a picture narrower than they are: both read zeros here.
    t.filtered.assign(3 * static_cast<std::size_t>(std::max(src.width, t.columns.taps)) + 16, 0);
    t.sourceWidth = src.width;
    t.sourceHeight = src.height;
    t.destWidth = w;
    t.destHeight = h;
    t.mirrored = mirrored;
  }
  // The source columns that destination columns x0..x1-1 take (their first positions run one
  // way, left to right or, mirrored, right to left), in bytes: only these are filtered down.
  const int firstA = t.columns.first[static_cast<std::size_t>(x0)];
  const int firstB = t.columns.first[static_cast<std::size_t>(x1 - 1)];
  const int columnBegin = 3 * std::min(firstA, firstB);
  const int columnEnd = 3 * std::min(std::max(firstA, firstB) + t.columns.taps, src.width);
  const bool wide = dst.layout == PixelLayout::kXrgb32;
  if (!wide) t.wide.resize(4 * static_cast<std::size_t>(x1 - x0));
  for (int y = y0; y < y1; ++y) {
    const int firstRow = t.rows.first[static_cast<std::size_t>(y)];
    for (int k = 0; k < t.rows.taps; ++k)
      t.rowPointers[static_cast<std::size_t>(k)] = src.row(std::min(firstRow + k, src.height - 1));
    rows.columns(t.filtered.data(), t.rowPointers.data(),
                 t.rows.weights.data() + static_cast<std::ptrdiff_t>(y) * t.rows.taps, t.rows.taps,
                 columnBegin, columnEnd);
    std::uint8_t* out = dst.row(top + y) + static_cast<std::ptrdiff_t>(left + x0) * (wide ? 4 : 3);
    rows.along(wide ? out : t.wide.data(), t.filtered.data(), t.along, x0, x1);
    if (!wide) xrgbToBgr(out, t.wide.data(), x1 - x0);
  }
}
