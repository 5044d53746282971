// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fuzz target of the YUV frame converters: arbitrary bytes as a frame header and payload,
// decoded on every path this processor runs; the paths must agree byte for byte and leave
// everything outside their pixels untouched.
//
// Input: byte 0 selects the format (value % 3: I420, YV12, YUY2; bit 7: a top-down instead of
// a bottom-up bitmap), bytes 1-2 and 3-4 are the width and height (little-endian, at most
// 4095 each), and the rest is the frame. Like the frame layer, only a frame of exactly the
// expected size is decoded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "frames/yuv_convert.h"
#include "frames/yuv_tables.h"

namespace {

constexpr std::size_t kHeaderBytes = 5;
constexpr int kMaxSide = 4095;
constexpr BYTE kUntouched = 0xA5;

const TYUVTables& preparedTables() {
  static const TYUVTables tables = [] {
    TYUVTables t{};
    PrepareYUY2Tables(t);
    return t;
  }();
  return tables;
}

[[noreturn]] void fail(const char* what, int format, int w, int h) {
  std::fprintf(stderr, "decoders_fuzz: %s (format %d, %d x %d)\n", what, format, w, h);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const int format = data[0] % 3;  // 0 I420, 1 YV12, 2 YUY2
  const bool topDown = (data[0] & 0x80) != 0;
  const int w = (data[1] | data[2] << 8) & kMaxSide;
  const int h = (data[3] | data[4] << 8) & kMaxSide;
  const BYTE* frame = data + kHeaderBytes;
  const std::size_t frameSize = size - kHeaderBytes;
  // The expected sizes in 32-bit signed arithmetic, as the frame layer computes them.
  const std::int32_t expected = format == 2 ? w * h * 2 : w * h * 3 / 2;
  if (frameSize != static_cast<std::size_t>(expected) || w == 0 || h == 0) return 0;

  const std::ptrdiff_t rowBytes = (3 * w + 3) / 4 * 4;
  std::vector<BYTE> reference;
  for (YuvPath path : kAllYuvPaths) {
    if (!yuvPathSupported(path)) continue;
    std::vector<BYTE> bitmap(static_cast<std::size_t>(rowBytes * h), kUntouched);
    BYTE* topRow = topDown ? bitmap.data() : bitmap.data() + (h - 1) * rowBytes;
    const std::ptrdiff_t stride = topDown ? rowBytes : -rowBytes;
    if (format == 2) {
      unpackYUY2Frame(preparedTables(), frame, w, h, topRow, stride, path);
    } else {
      unpackI420Frame(preparedTables(), frame, w, h, format == 1, topRow, stride, path);
    }
    if (path == YuvPath::kScalar) {
      // Outside the converted pixels (odd last column, odd last planar row, row padding)
      // every byte keeps its old value.
      const int convertedRows = format == 2 ? h : h / 2 * 2;
      for (int r = 0; r < h; ++r) {
        const BYTE* row = topRow + r * stride;
        const std::ptrdiff_t from = r < convertedRows ? 3 * (w / 2 * 2) : 0;
        for (std::ptrdiff_t b = from; b < rowBytes; ++b)
          if (row[b] != kUntouched)
            fail("a byte outside the converted pixels changed", format, w, h);
      }
      reference = std::move(bitmap);
    } else if (bitmap != reference) {
      fail(yuvPathName(path), format, w, h);
    }
  }
  return 0;
}
