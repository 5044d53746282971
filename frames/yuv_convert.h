// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// YUV to 24-bit BGR frame converters: planar 4:2:0 (I420, IYUV, YV12) and packed 4:2:2 (YUY2).
#pragma once

#include <cstddef>
#include <optional>

#include "frames/yuv_tables.h"
#include "platform/com/types.h"

// The implementations of the converters. Every path writes the same bytes as kScalar, which
// follows the tables entry by entry; the others compute the table values from exact closed
// forms in 16-bit SIMD lanes.
enum class YuvPath { kScalar, kSsse3, kAvx2, kAvx512Vbmi };

inline constexpr YuvPath kAllYuvPaths[] = {YuvPath::kScalar, YuvPath::kSsse3, YuvPath::kAvx2,
                                           YuvPath::kAvx512Vbmi};

// Whether this processor runs `path`.
bool yuvPathSupported(YuvPath path);
// The fastest path this processor runs.
YuvPath fastestYuvPath();
const char* yuvPathName(YuvPath path);
// The path yuvPathName gives `name`, if any.
std::optional<YuvPath> yuvPathNamed(const char* name);

// The path of the converters without a path argument, chosen once: the one the environment
// variable TARNELO_YUV_PATH names ("scalar", "ssse3", "avx2", "avx512vbmi") when this processor
// runs it, otherwise the fastest. The variable lets benchmarks and measurements of the whole
// program run the paths of processors older than this one.
YuvPath defaultYuvPath();
// The choice defaultYuvPath makes for a value of TARNELO_YUV_PATH (nullptr when unset).
YuvPath yuvPathForSetting(const char* setting);

// The destination is a 24-bit bitmap, three bytes per pixel in blue, green, red order: `topRow`
// points to the first byte of the top row, and `stride` is the signed distance in bytes from one
// row to the row below it (negative for a bottom-up bitmap). `tables` must be prepared
// (PrepareYUY2Tables).
//
// Frames of odd size: only whole pixel pairs, and for 4:2:0 only whole pairs of rows, are
// converted. The last column of an odd width and, for 4:2:0, the last row of an odd height keep
// what the bitmap held before: their chroma samples are not in the frame. Nothing outside the
// frame's expected size is read and nothing outside the W x H pixels is written.

// Planar 4:2:0, (W * H * 3) / 2 bytes at `data`: the luma plane (W * H bytes, top row first),
// then two chroma planes at data + W * H and data + W * H + (W * H) / 4, each H / 2 rows of
// W / 2 bytes. The first chroma plane is U (Cb) for I420 and IYUV, V (Cr) for YV12.
// Luma rows are read back to back, 2 * (W / 2) bytes each: for an odd W each row starts where
// the previous one stopped, not at a multiple of W.
void unpackI420Frame(const TYUVTables& tables, const BYTE* data, int W, int H, bool firstChromaIsV,
                     BYTE* topRow, std::ptrdiff_t stride);
// The same on a given path; std::invalid_argument when this processor does not run it.
void unpackI420Frame(const TYUVTables& tables, const BYTE* data, int W, int H, bool firstChromaIsV,
                     BYTE* topRow, std::ptrdiff_t stride, YuvPath path);

// Packed 4:2:2, W * H * 2 bytes at `data`: each row is W / 2 groups Y0 U Y1 V, and each row
// starts where the previous one stopped.
void unpackYUY2Frame(const TYUVTables& tables, const BYTE* data, int W, int H, BYTE* topRow,
                     std::ptrdiff_t stride);
// The same on a given path; std::invalid_argument when this processor does not run it.
void unpackYUY2Frame(const TYUVTables& tables, const BYTE* data, int W, int H, BYTE* topRow,
                     std::ptrdiff_t stride, YuvPath path);
