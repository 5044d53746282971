// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// How V4L2 pixel formats, frame sizes and frame intervals become the source's video formats.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <vector>

#include "platform/dshow/video_format.h"

// How a pixel format's frames are laid out, and so how they are copied into a sample.
enum class V4l2Layout {
  kPacked422,   // YUYV: copied as is
  kPlanar420,   // YU12, YV12: copied as is
  kRgb,         // RGB24: red, green, blue, top-down; the sample is blue, green, red, bottom-up
  kBgr,         // BGR24: blue, green, red, top-down; the sample is the same rows bottom-up
  kCompressed,  // MJPG, JPEG: the bytes the device sent, whatever their number
  // Repacked into a layout the decoders read (platform/dshow/repack):
  kNv12,   // NV12: luma plane, U V rows; the sample is I420
  kNv21,   // NV21: luma plane, V U rows; the sample is I420
  kUyvy,   // UYVY: U Y0 V Y1; the sample is YUY2
  kYvyu,   // YVYU: Y0 V Y1 U; the sample is YUY2
  kGrey,   // GREY: luma only; the sample is I420 with neutral chroma
  kOther,  // any other format: offered with its own FourCC, copied as is
};

struct V4l2PixelFormatInfo {
  // The sample's code: kRgb24, kYuy2, kI420, kYv12, kMjpg, or the pixel format itself (which the
  // decoders then mark as unknown).
  DWORD code;
  V4l2Layout layout;
};

V4l2PixelFormatInfo describePixelFormat(std::uint32_t pixelFormat);

// Whether frames of `layout` are repacked into another format (kNv12 ... kGrey).
bool isRepackedLayout(V4l2Layout layout);

struct V4l2Size {
  std::uint32_t width;
  std::uint32_t height;
  friend bool operator==(const V4l2Size&, const V4l2Size&) = default;
};

// Sizes commonly offered by cameras, smallest first.
const std::vector<V4l2Size>& commonFrameSizes();

// The sizes offered for a stepwise or continuous range: the common sizes that lie in it on its
// steps, then its largest size when that is not one of them.
std::vector<V4l2Size> sizesInRange(const v4l2_frmsize_stepwise& range);

// Seconds as a fraction, in 100-nanosecond units, rounded to the nearest; 0 for a zero
// denominator.
REFERENCE_TIME intervalFromFraction(const v4l2_fract& f);
// 100-nanosecond units as a reduced fraction of seconds.
v4l2_fract fractionFromInterval(REFERENCE_TIME interval);

// 1/30 s, rounded as intervalFromFraction rounds it.
inline constexpr REFERENCE_TIME kThirtyPerSecond = kReferenceTimePerSecond / 30;

// The frame interval a capability starts with: the shortest one of at least 1/30 s, or the
// longest when every one is shorter. `intervals` is sorted, shortest first, and not empty.
REFERENCE_TIME defaultInterval(const std::vector<REFERENCE_TIME>& intervals);
