// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// YUV frame converters: walk the frame's rows and pick the fastest row converters at run time.
#include "frames/yuv_convert.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "frames/yuv_convert_rows.h"

namespace {

const YuvRowConverters& rowsFor(YuvPath path) {
  if (!yuvPathSupported(path))
    throw std::invalid_argument(std::string("YUV path not supported here: ") + yuvPathName(path));
  switch (path) {
    case YuvPath::kSsse3:
      return kSsse3Rows;
    case YuvPath::kAvx2:
      return kAvx2Rows;
    case YuvPath::kAvx512Vbmi:
      return kAvx512VbmiRows;
    case YuvPath::kScalar:
      break;
  }
  return kScalarRows;
}

}  // namespace

bool yuvPathSupported(YuvPath path) {
  // Reads the processor's features itself: the answer may be needed before the run-time
  // library's own initialisation has done so, for example from a static initialiser.
  __builtin_cpu_init();
  switch (path) {
    case YuvPath::kScalar:
      return true;
    case YuvPath::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case YuvPath::kAvx2:
      return __builtin_cpu_supports("avx2");
    case YuvPath::kAvx512Vbmi:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
  }
  return false;
}

YuvPath fastestYuvPath() {
  YuvPath fastest = YuvPath::kScalar;
  for (YuvPath path : kAllYuvPaths) {
    if (yuvPathSupported(path)) fastest = path;  // the paths are listed slowest first
  }
  return fastest;
}

std::optional<YuvPath> yuvPathNamed(const char* name) {
  for (YuvPath path : kAllYuvPaths) {
    if (name != nullptr && std::strcmp(name, yuvPathName(path)) == 0) return path;
  }
  return std::nullopt;
}

YuvPath yuvPathForSetting(const char* setting) {
  const std::optional<YuvPath> named = yuvPathNamed(setting);
  return named && yuvPathSupported(*named) ? *named : fastestYuvPath();
}

YuvPath defaultYuvPath() {
  static const YuvPath path = yuvPathForSetting(std::getenv("TARNELO_YUV_PATH"));
  return path;
}

const char* yuvPathName(YuvPath path) {
  switch (path) {
    case YuvPath::kScalar:
      return "scalar";
    case YuvPath::kSsse3:
      return "ssse3";
    case YuvPath::kAvx2:
      return "avx2";
    case YuvPath::kAvx512Vbmi:
      return "avx512vbmi";
  }
  return "unknown";
}

void unpackI420Frame(const TYUVTables& tables, const BYTE* data, int W, int H, bool firstChromaIsV,
                     BYTE* topRow, std::ptrdiff_t stride, YuvPath path) {
  const YuvRowConverters& rows = rowsFor(path);
  if (W < 2 || H < 2) return;
  const std::ptrdiff_t lumaSize = std::ptrdiff_t{W} * H;
  const int pairs = W / 2;
  const std::ptrdiff_t lumaStride = 2 * pairs;  // luma rows follow each other without a gap
  const BYTE* firstChroma = data + lumaSize;
  const BYTE* secondChroma = firstChroma + lumaSize / 4;
  const BYTE* u = firstChromaIsV ? secondChroma : firstChroma;
  const BYTE* v = firstChromaIsV ? firstChroma : secondChroma;
  // Rows 2k and 2k + 1 share chroma row k; an odd last row has no chroma row in the frame.
  for (int k = 0; k < H / 2; ++k) {
    const BYTE* y0 = data + 2 * k * lumaStride;
    BYTE* d0 = topRow + 2 * k * stride;
    rows.i420RowPair(tables, y0, y0 + lumaStride, u + std::ptrdiff_t{k} * pairs,
                     v + std::ptrdiff_t{k} * pairs, pairs, d0, d0 + stride);
  }
}

void unpackYUY2Frame(const TYUVTables& tables, const BYTE* data, int W, int H, BYTE* topRow,
                     std::ptrdiff_t stride, YuvPath path) {
  const YuvRowConverters& rows = rowsFor(path);
  if (W < 2 || H < 1) return;
  const int pairs = W / 2;
  const std::ptrdiff_t srcStride = 4 * std::ptrdiff_t{pairs};  // rows follow without a gap
  for (int r = 0; r < H; ++r)
    rows.yuy2Row(tables, data + r * srcStride, pairs, topRow + r * stride);
}

void unpackI420Frame(const TYUVTables& tables, const BYTE* data, int W, int H, bool firstChromaIsV,
                     BYTE* topRow, std::ptrdiff_t stride) {
  unpackI420Frame(tables, data, W, H, firstChromaIsV, topRow, stride, defaultYuvPath());
}

void unpackYUY2Frame(const TYUVTables& tables, const BYTE* data, int W, int H, BYTE* topRow,
                     std::ptrdiff_t stride) {
  unpackYUY2Frame(tables, data, W, H, topRow, stride, defaultYuvPath());
}
