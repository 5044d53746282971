// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Pixel format mapping, the common frame sizes and frame interval arithmetic.
#include "platform/dshow/v4l2/v4l2_formats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Several device formats can share one sample code: NV12, NV21 and GREY all give kI420, and only
// the layout tells how their frames are copied. V4l2DeviceSource compares these codes to decide
// whether one pixel format may stand in for another, so changing a code here changes that choice
// too.
V4l2PixelFormatInfo describePixelFormat(std::uint32_t pixelFormat) {
  switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
      return {kYuy2, V4l2Layout::kPacked422};
    case V4L2_PIX_FMT_YUV420:
      return {kI420, V4l2Layout::kPlanar420};
    case V4L2_PIX_FMT_YVU420:
      return {kYv12, V4l2Layout::kPlanar420};
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return {kMjpg, V4l2Layout::kCompressed};
    case V4L2_PIX_FMT_RGB24:
      return {kRgb24, V4l2Layout::kRgb};
    case V4L2_PIX_FMT_BGR24:
      return {kRgb24, V4l2Layout::kBgr};
    case V4L2_PIX_FMT_NV12:
      return {kI420, V4l2Layout::kNv12};
    case V4L2_PIX_FMT_NV21:
      return {kI420, V4l2Layout::kNv21};
    case V4L2_PIX_FMT_UYVY:
      return {kYuy2, V4l2Layout::kUyvy};
    case V4L2_PIX_FMT_YVYU:
      return {kYuy2, V4l2Layout::kYvyu};
    case V4L2_PIX_FMT_GREY:
      return {kI420, V4l2Layout::kGrey};
    default:
      return {pixelFormat, V4l2Layout::kOther};
  }
}

// Lists the same five layouts as repackOf in v4l2_frame_copy.cpp; a new repacked layout has to be
// added to both.
bool isRepackedLayout(V4l2Layout layout) {
  switch (layout) {
    case V4l2Layout::kNv12:
    case V4l2Layout::kNv21:
    case V4l2Layout::kUyvy:
    case V4l2Layout::kYvyu:
    case V4l2Layout::kGrey:
      return true;
    default:
      return false;
  }
}

const std::vector<V4l2Size>& commonFrameSizes() {
  static const std::vector<V4l2Size> sizes = {
      {160, 120},   {176, 144},   {320, 180},   {320, 240},   {352, 288},   {424, 240},
      {640, 360},   {640, 480},   {800, 448},   {800, 600},   {848, 480},   {960, 540},
      {1024, 576},  {1024, 768},  {1280, 720},  {1280, 960},  {1280, 1024}, {1600, 900},
      {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {4096, 2160},
  };
  return sizes;
}

namespace {

// Steps count from `min`, not from zero: with min 160 and step 16, 176 passes and 170 does not. A
// step of 0 or 1 accepts the whole range, which also keeps the remainder from dividing by zero.
bool onStep(std::uint32_t value, std::uint32_t min, std::uint32_t max, std::uint32_t step) {
  if (value < min || value > max) return false;
  return step <= 1 || (value - min) % step == 0;
}

}  // namespace

std::vector<V4l2Size> sizesInRange(const v4l2_frmsize_stepwise& range) {
  std::vector<V4l2Size> sizes;
  for (const V4l2Size& s : commonFrameSizes()) {
    if (onStep(s.width, range.min_width, range.max_width, range.step_width) &&
        onStep(s.height, range.min_height, range.max_height, range.step_height))
      sizes.push_back(s);
  }
  // A range that ends at 1920 x 1088 gets that size after 1920 x 1080. A zero side adds nothing.
  const V4l2Size largest{range.max_width, range.max_height};
  if (largest.width > 0 && largest.height > 0 &&
      std::find(sizes.begin(), sizes.end(), largest) == sizes.end())
    sizes.push_back(largest);
  return sizes;
}

REFERENCE_TIME intervalFromFraction(const v4l2_fract& f) {
  if (f.denominator == 0) return 0;
  // For example, 1001/30000 s is 333666.67 units and becomes 333667.
  return REFERENCE_TIME(
      std::llround(double(f.numerator) * double(kReferenceTimePerSecond) / double(f.denominator)));
}

v4l2_fract fractionFromInterval(REFERENCE_TIME interval) {
  if (interval <= 0) return {0, 1};
  // 400000 reduces to 1/25, but 333333 shares no factor with 10000000 and stays 333333/10000000. A
  // 1/30 that went through intervalFromFraction therefore does not come back as 1/30.
  const std::int64_t d = std::gcd(std::int64_t(interval), kReferenceTimePerSecond);
  return {std::uint32_t(interval / d), std::uint32_t(kReferenceTimePerSecond / d)};
}

// {166667, 333333, 666667} gives 333333, and {83333, 166667} gives 166667. An empty list would
// make back() undefined.
REFERENCE_TIME defaultInterval(const std::vector<REFERENCE_TIME>& intervals) {
  for (REFERENCE_TIME i : intervals)
    if (i >= kThirtyPerSecond) return i;
  return intervals.back();
}
