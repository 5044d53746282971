// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Enumeration of formats, frame sizes and frame intervals into capabilities.
#include "platform/dshow/v4l2/v4l2_capabilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dshow/v4l2/v4l2_formats.h"

namespace {

// Bounds every enumeration, against a driver that never says "no more".
constexpr std::uint32_t kMaxEntries = 1024;

std::vector<V4l2Size> triedSizes(V4l2Kernel& kernel, int fd, std::uint32_t pixelFormat) {
  // Without VIDIOC_ENUM_FRAMESIZES: the common sizes the driver accepts unchanged.
  std::vector<V4l2Size> sizes;
  for (const V4l2Size& s : commonFrameSizes()) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = pixelFormat;
    f.fmt.pix.width = s.width;
    f.fmt.pix.height = s.height;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    if (kernel.ioctl(fd, VIDIOC_TRY_FMT, &f) < 0) continue;
    // VIDIOC_TRY_FMT leaves the device's current format alone and may adjust the request instead
    // of failing, so success is not enough: if 1920 x 1080 comes back as 1280 x 720, the size is
    // not taken.
    if (f.fmt.pix.pixelformat == pixelFormat && f.fmt.pix.width == s.width &&
        f.fmt.pix.height == s.height)
      sizes.push_back(s);
  }
  return sizes;
}

std::vector<V4l2Size> frameSizes(V4l2Kernel& kernel, int fd, std::uint32_t pixelFormat) {
  v4l2_frmsizeenum e{};
  e.index = 0;
  e.pixel_format = pixelFormat;
  if (kernel.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) < 0) return triedSizes(kernel, fd, pixelFormat);
  // The first answer decides for the whole format: V4L2 describes a stepwise or continuous range
  // in a single entry, and both kinds fill the stepwise member.
  if (e.type != V4L2_FRMSIZE_TYPE_DISCRETE) return sizesInRange(e.stepwise);
  std::vector<V4l2Size> sizes;
  do {
    if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE)
      sizes.push_back({e.discrete.width, e.discrete.height});
    e = v4l2_frmsizeenum{};
    e.index = std::uint32_t(sizes.size());
    e.pixel_format = pixelFormat;
  } while (e.index < kMaxEntries && kernel.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) >= 0);
  return sizes;
}

// The frame intervals of one format at one size. A range has an empty list and min above 0; a list
// has its shortest and longest interval as min and max; all empty and 0 means that no usable
// interval is known.
struct Intervals {
  std::vector<v4l2_fract> discrete;  // shortest first
  REFERENCE_TIME min = 0;
  REFERENCE_TIME max = 0;
};

Intervals frameIntervals(V4l2Kernel& kernel, int fd, std::uint32_t pixelFormat, V4l2Size size) {
  Intervals out;
  auto query = [&](std::uint32_t index, v4l2_frmivalenum* e) {
    *e = v4l2_frmivalenum{};
    e->index = index;
    e->pixel_format = pixelFormat;
    e->width = size.width;
    e->height = size.height;
    return kernel.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, e) >= 0;
  };
  v4l2_frmivalenum e;
  if (!query(0, &e)) return out;
  if (e.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
    out.min = intervalFromFraction(e.stepwise.min);
    out.max = intervalFromFraction(e.stepwise.max);
    // A range that starts at 0 or runs backwards counts as no interval. Later calls of std::clamp
    // rely on this, as they need min <= max.
    if (out.min <= 0 || out.max < out.min) out = Intervals{};
    return out;
  }
  std::uint32_t index = 0;
  do {
    // Fractions that do not convert to a positive interval are skipped, so min is above 0 whenever
    // the list has an entry.
    if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE && intervalFromFraction(e.discrete) > 0)
      out.discrete.push_back(e.discrete);
  } while (++index < kMaxEntries && query(index, &e));
  auto shorter = [](const v4l2_fract& a, const v4l2_fract& b) {
    return intervalFromFraction(a) < intervalFromFraction(b);
  };
  auto same = [](const v4l2_fract& a, const v4l2_fract& b) {
    return intervalFromFraction(a) == intervalFromFraction(b);
  };
  // std::unique removes only neighbours, so the sort must come first. Both compare converted
  // intervals, not the fractions' terms, and the stable sort keeps the fraction the driver listed
  // first among equals.
  std::stable_sort(out.discrete.begin(), out.discrete.end(), shorter);
  out.discrete.erase(std::unique(out.discrete.begin(), out.discrete.end(), same),
                     out.discrete.end());
  if (!out.discrete.empty()) {
    out.min = intervalFromFraction(out.discrete.front());
    out.max = intervalFromFraction(out.discrete.back());
  }
  return out;
}

// Tells whether every pixel of the size gets chroma from whole pairs. 640 x 481 passes as UYVY,
// which pairs pixels only along a row, but not as NV12, which pairs rows too. GREY follows the
// stricter rule because it is repacked into I420.
bool splitsIntoPixelPairs(V4l2Layout layout, V4l2Size size) {
  switch (layout) {
    case V4l2Layout::kPacked422:
    case V4l2Layout::kUyvy:
    case V4l2Layout::kYvyu:
      return size.width % 2 == 0;
    case V4l2Layout::kPlanar420:
    case V4l2Layout::kNv12:
    case V4l2Layout::kNv21:
    case V4l2Layout::kGrey:
      return size.width % 2 == 0 && size.height % 2 == 0;
    default:
      return true;
  }
}

// Whether capability `a` can run at every frame interval `b` offers.
bool offersEveryIntervalOf(const V4l2Capability& a, const V4l2Capability& b) {
  const VideoCapability& ca = a.capability;
  const VideoCapability& cb = b.capability;
  if (cb.minFrameInterval <= 0) return true;  // b offers no interval
  // Each interval in b's list must be matched: by an equal one if a has a list, or by lying
  // between the limits if a has a range.
  if (!b.intervals.empty()) {
    return std::all_of(b.intervals.begin(), b.intervals.end(), [&](const v4l2_fract& f) {
      const REFERENCE_TIME t = intervalFromFraction(f);
      if (a.intervals.empty()) return ca.minFrameInterval <= t && t <= ca.maxFrameInterval;
      return std::any_of(a.intervals.begin(), a.intervals.end(),
                         [&](const v4l2_fract& g) { return intervalFromFraction(g) == t; });
    });
  }
  // Here b is a range, which a list cannot cover, so a must be a range that encloses it: 166667 to
  // 1000000 covers 333333 to 666666.
  return a.intervals.empty() && ca.minFrameInterval > 0 &&
         ca.minFrameInterval <= cb.minFrameInterval && cb.maxFrameInterval <= ca.maxFrameInterval;
}

bool sameSampleFormat(const V4l2Capability& a, const V4l2Capability& b) {
  return a.capability.format.compression == b.capability.format.compression &&
         a.capability.format.sameFrames(b.capability.format);
}

// Leaves out each repacked capability that another one makes superfluous: one of the same
// sample format and size, at every frame interval it has, that the device sends natively, or
// that is repacked too and comes earlier.
void dropSuperfluousRepacks(std::vector<V4l2Capability>* caps,
                            const std::vector<V4l2Layout>& layouts) {
  std::vector<V4l2Capability> kept;
  for (std::size_t i = 0; i < caps->size(); ++i) {
    const V4l2Capability& cap = (*caps)[i];
    bool superfluous = false;
    for (std::size_t j = 0; j < caps->size() && !superfluous && isRepackedLayout(layouts[i]); ++j) {
      // The order matters between two repacks: without j < i, two equal ones would each rule out
      // the other and both would be lost.
      const bool preferred = !isRepackedLayout(layouts[j]) || j < i;
      superfluous = j != i && preferred && sameSampleFormat((*caps)[j], cap) &&
                    offersEveryIntervalOf((*caps)[j], cap);
    }
    // Copied, not moved, since later rounds still compare against this entry of caps.
    if (!superfluous) kept.push_back(cap);
  }
  *caps = std::move(kept);
}

// A format the sample layer has no code for: its frame size comes from the driver (within the
// frame bounds).
bool fillOtherFormat(V4l2Kernel& kernel, int fd, std::uint32_t pixelFormat, VideoFormat* format) {
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.pixelformat = pixelFormat;
  f.fmt.pix.width = std::uint32_t(format->width);
  f.fmt.pix.height = std::uint32_t(format->height);
  f.fmt.pix.field = V4L2_FIELD_NONE;
  if (kernel.ioctl(fd, VIDIOC_TRY_FMT, &f) < 0 || f.fmt.pix.sizeimage == 0 ||
      f.fmt.pix.sizeimage > kMaxFrameBytes)
    return false;
  format->imageSize = f.fmt.pix.sizeimage;
  // Rounds to the nearest whole number of bits per pixel, in 64 bits so that the product cannot
  // overflow: 614400 bytes at 640 x 480 give (4915200 + 153600) / 307200 = 16. The cap keeps the
  // value within a WORD.
  const std::uint64_t pixels = std::uint64_t(format->width) * std::uint64_t(format->height);
  format->bitCount = WORD(std::min<std::uint64_t>(
      (std::uint64_t(f.fmt.pix.sizeimage) * 8 + pixels / 2) / pixels, 0xFFFF));
  return true;
}

}  // namespace

// Walks formats, then sizes, then intervals, and builds one capability for each combination of
// format and size that passes the checks. Native duplicates are merged on the way, repacked ones
// at the end.
std::vector<V4l2Capability> enumerateV4l2Capabilities(V4l2Kernel& kernel, int fd) {
  std::vector<V4l2Capability> caps;
  std::vector<V4l2Layout> layouts;  // of each entry of caps
  for (std::uint32_t index = 0; index < kMaxEntries; ++index) {
    v4l2_fmtdesc desc{};
    desc.index = index;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (kernel.ioctl(fd, VIDIOC_ENUM_FMT, &desc) < 0) break;
    const V4l2PixelFormatInfo info = describePixelFormat(desc.pixelformat);
    for (const V4l2Size& size : frameSizes(kernel, fd, desc.pixelformat)) {
      // Sizes beyond the frame bounds are left out.
      if (!boundedFrameBytes(info.code, size.width, size.height)) continue;
      if (!splitsIntoPixelPairs(info.layout, size)) continue;
      const Intervals intervals = frameIntervals(kernel, fd, desc.pixelformat, size);
      std::vector<REFERENCE_TIME> listed;
      for (const v4l2_fract& f : intervals.discrete)
        listed.push_back(intervalFromFraction(f));
      // Stays 0 when the driver names no interval. A range takes kThirtyPerSecond moved to the
      // nearest limit, so one that begins at a longer interval starts at its minimum.
      REFERENCE_TIME start = 0;
      if (!listed.empty())
        start = defaultInterval(listed);
      else if (intervals.min > 0)
        start = std::clamp(kThirtyPerSecond, intervals.min, intervals.max);
      V4l2Capability cap;
      cap.pixelFormat = desc.pixelformat;
      cap.intervals = intervals.discrete;
      cap.capability.format =
          makeVideoFormat(info.code, LONG(size.width), LONG(size.height), start);
      cap.capability.minFrameInterval = intervals.min;
      cap.capability.maxFrameInterval = intervals.max;
      // Leaving here, before anything is added, keeps caps and layouts in step.
      if (info.layout == V4l2Layout::kOther &&
          !fillOtherFormat(kernel, fd, desc.pixelformat, &cap.capability.format))
        continue;

      // Repacked formats are weighed once every native one is known.
      auto same = caps.end();
      // Only native entries are compared, and only by sample format: the intervals play no part. A
      // repacked one goes straight to the end of the list.
      if (!isRepackedLayout(info.layout)) {
        for (auto c = caps.begin(); c != caps.end(); ++c) {
          if (!isRepackedLayout(layouts[std::size_t(c - caps.begin())]) &&
              sameSampleFormat(*c, cap)) {
            same = c;
            break;
          }
        }
      }
      // Both lists grow together, since layouts is read by the index of caps. Of native duplicates
      // the first stays, except that kBgr takes over the place of kRgb, along with its layout.
      if (same == caps.end()) {
        caps.push_back(std::move(cap));
        layouts.push_back(info.layout);
      } else if (info.layout == V4l2Layout::kBgr &&
                 layouts[std::size_t(same - caps.begin())] == V4l2Layout::kRgb) {
        *same = std::move(cap);
        layouts[std::size_t(same - caps.begin())] = info.layout;
      }
    }
  }
  // Has to wait until the loop is done, because a driver may list a native format after the
  // repacked one it replaces.
  dropSuperfluousRepacks(&caps, layouts);
  return caps;
}

// Picks the interval to ask the driver for. From a list it returns the driver's own fraction, so
// nothing is lost in conversion; from a range, the wanted interval moved within the limits; and
// {0, 0} when no interval is known.
v4l2_fract chooseFrameInterval(const V4l2Capability& cap, REFERENCE_TIME interval) {
  if (!cap.intervals.empty()) {
    const v4l2_fract* best = &cap.intervals.front();
    for (const v4l2_fract& f : cap.intervals) {
      // The strict comparison gives a tie to the earlier entry, which is the shorter interval in a
      // list sorted by frameIntervals: 350000 between 300000 and 400000 yields 300000.
      if (std::llabs(intervalFromFraction(f) - interval) <
          std::llabs(intervalFromFraction(*best) - interval))
        best = &f;
    }
    return *best;
  }
  if (cap.capability.minFrameInterval <= 0) return {0, 0};
  return fractionFromInterval(
      std::clamp(interval, cap.capability.minFrameInterval, cap.capability.maxFrameInterval));
}
