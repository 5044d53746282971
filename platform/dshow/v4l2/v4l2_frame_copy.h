// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Copying a frame from a V4L2 buffer into a sample of the format the source offers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/types.h"
#include "platform/dshow/v4l2/v4l2_formats.h"

// The frames of a run, as the driver described them after VIDIOC_S_FMT.
struct V4l2FrameLayout {
  V4l2Layout layout = V4l2Layout::kOther;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Bytes from one row to the next (of the luma plane for YU12 and YV12, whose chroma rows
  // take half; of the luma and the interleaved chroma rows alike for NV12 and NV21). Less than
  // a row's pixels (0 included) means rows without padding.
  std::uint32_t bytesPerLine = 0;
  // The driver's size of a whole frame: what a frame of an unknown layout must fill.
  std::uint32_t sizeImage = 0;
};

// Whether the driver's description lies within the frame bounds (video_format.h): sides up to
// kMaxFrameSide, rows, frames and samples up to kMaxFrameBytes. Frames of a layout beyond them
// are never copied; every size below is then computed without overflow.
bool frameLayoutInBounds(const V4l2FrameLayout& layout);

// Bytes a frame must hold to be complete; 1 for compressed frames, whose size varies; SIZE_MAX
// for a layout beyond the bounds, which no frame fills.
std::size_t requiredFrameBytes(const V4l2FrameLayout& layout);

// Bytes of the sample for one frame: tightly packed YUV (I420 for NV12, NV21 and GREY, YUY2 for
// UYVY and YVYU), RGB24 rows padded to four bytes, the driver's frame size for unknown layouts;
// 0 for compressed frames (their own size) and for a layout beyond the bounds.
std::size_t sampleBytes(const V4l2FrameLayout& layout);

// Writes the sample for a frame of `used` bytes at `frame` into `sample` (`capacity` bytes):
// YUV rows without their padding (NV12, NV21, UYVY, YVYU and GREY repacked on the way, see
// platform/dshow/repack), RGB24 as blue, green, red rows bottom-up, compressed and
// unknown layouts as they came (a compressed frame longer than the sample: its first
// `capacity` bytes). Returns the sample's length, or 0 when the frame is dropped because it is
// shorter than its format needs or does not fit the sample.
std::size_t copyV4l2Frame(const V4l2FrameLayout& layout, const BYTE* frame, std::size_t used,
                          BYTE* sample, std::size_t capacity);
