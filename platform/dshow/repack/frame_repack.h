// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Lossless repacking of camera formats the decoders do not read into ones they do: NV12 and
// NV21 into I420, UYVY and YVYU into YUY2, GREY into I420 with neutral chroma.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/dshow/video_format.h"

// The camera formats that are repacked. Their FourCCs are the ones V4L2 gives them.
enum class RepackFormat {
  kNv12,  // a luma plane, then one plane of interleaved U V rows (4:2:0)
  kNv21,  // the same with V U rows
  kUyvy,  // packed 4:2:2 as U Y0 V Y1
  kYvyu,  // packed 4:2:2 as Y0 V Y1 U
  kGrey,  // luma only
};

inline constexpr DWORD kNv12 = MAKEFOURCC('N', 'V', '1', '2');
inline constexpr DWORD kNv21 = MAKEFOURCC('N', 'V', '2', '1');
inline constexpr DWORD kUyvy = MAKEFOURCC('U', 'Y', 'V', 'Y');
inline constexpr DWORD kYvyu = MAKEFOURCC('Y', 'V', 'Y', 'U');
inline constexpr DWORD kGrey = MAKEFOURCC('G', 'R', 'E', 'Y');

inline constexpr RepackFormat kAllRepackFormats[] = {RepackFormat::kNv12, RepackFormat::kNv21,
                                                     RepackFormat::kUyvy, RepackFormat::kYvyu,
                                                     RepackFormat::kGrey};

// The format a FourCC names, if it is one of them.
std::optional<RepackFormat> repackFormatOf(DWORD fourCC);
// Its own FourCC, and its name ("NV12").
DWORD repackFourCC(RepackFormat format);
const char* repackFormatName(RepackFormat format);
// The code its frames are offered as: kI420 or kYuy2.
DWORD repackTargetCode(RepackFormat format);

// Frames of W x H pixels whose rows lie `stride` bytes apart: the luma rows and, for NV12 and
// NV21, the interleaved chroma rows below them, which are as long as the luma rows. Only whole
// pixel pairs, and for 4:2:0 whole pairs of rows, carry chroma into the sample: for an odd
// width or height the last column or row keeps its luma (I420) or is left out (YUY2), and the
// sample is then not one the decoders read whole. Cameras offer these formats at even sizes.

// Bytes a camera frame must hold (the last row needs no padding); 0 for an empty frame.
std::size_t repackSourceBytes(RepackFormat format, std::size_t width, std::size_t height,
                              std::size_t stride);
// Bytes of the sample: W x H luma bytes then two (W / 2) x (H / 2) chroma planes, U first
// (I420); or H rows of W / 2 groups Y0 U Y1 V (YUY2).
std::size_t repackedBytes(RepackFormat format, std::size_t width, std::size_t height);
// The bytes of one row of the camera's frame, without padding.
std::size_t repackRowBytes(RepackFormat format, std::size_t width);

// The implementations. Every path writes the same bytes.
enum class RepackPath { kScalar, kSse2, kSsse3, kAvx2 };

inline constexpr RepackPath kAllRepackPaths[] = {RepackPath::kScalar, RepackPath::kSse2,
                                                 RepackPath::kSsse3, RepackPath::kAvx2};

// Whether this processor runs `path`; the fastest path it runs; the path's name ("avx2").
bool repackPathSupported(RepackPath path);
RepackPath fastestRepackPath();
const char* repackPathName(RepackPath path);

// Writes the sample of the frame at `frame` (repackSourceBytes bytes) into `sample`
// (repackedBytes bytes). `stride` is at least repackRowBytes. The second form runs a given
// path and throws std::invalid_argument when this processor does not run it; the first runs
// the fastest.
void repackFrame(RepackFormat format, const BYTE* frame, std::size_t stride, std::size_t width,
                 std::size_t height, BYTE* sample);
void repackFrame(RepackFormat format, const BYTE* frame, std::size_t stride, std::size_t width,
                 std::size_t height, BYTE* sample, RepackPath path);
