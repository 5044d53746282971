// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Listing the capture formats of a V4L2 device as the source's capabilities.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <vector>

#include "platform/dshow/v4l2/v4l2_kernel.h"
#include "platform/dshow/video_format.h"

// One capability: the sample format offered, and the V4L2 format that delivers it.
struct V4l2Capability {
  // The format (with the interval a run starts with) and the range of frame intervals.
  VideoCapability capability;
  std::uint32_t pixelFormat = 0;
  // The device's frame intervals when it lists them one by one, shortest first; empty when it
  // gives a range, or none.
  std::vector<v4l2_fract> intervals;
};

// Every capture format of the opened device (VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES,
// VIDIOC_ENUM_FRAMEINTERVALS), formats in the device's order, each with its sizes in the
// device's order. A stepwise or continuous size range offers the common sizes inside it. A
// sample format and size offered by an earlier entry is not offered again, except that BGR24
// takes the place of RGB24 (both give MEDIASUBTYPE_RGB24, and BGR24 needs no byte swap).
// Formats the source repacks (NV12, NV21 and GREY as I420; UYVY and YVYU as YUY2) are offered
// under the code they are repacked into, except where a format the device sends natively, or
// an earlier repacked one, gives the same sample format and size at every frame interval they
// have: the mode is then listed once. Formats without a code of their own (H.264) keep their
// FourCC. Sizes that a YUV layout cannot split into whole pixel pairs (odd) are left out.
std::vector<V4l2Capability> enumerateV4l2Capabilities(V4l2Kernel& kernel, int fd);

// The interval to ask the device for when a run wants `interval`: the nearest of the listed
// intervals, or `interval` itself inside a range. {0, 0} when the capability has no intervals.
v4l2_fract chooseFrameInterval(const V4l2Capability& cap, REFERENCE_TIME interval);
