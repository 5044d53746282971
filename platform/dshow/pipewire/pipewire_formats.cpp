// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWire video formats: reading a node's EnumFormat, asking for one, copying its frames.
#include "platform/dshow/pipewire/pipewire_formats.h"

#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <cstring>

#include "platform/dshow/repack/frame_repack.h"

// Equal sizes and rates, for the lists of distinct values (found by argument lookup).
static bool operator==(const spa_rectangle& a, const spa_rectangle& b) {
  return a.width == b.width && a.height == b.height;
}
static bool operator==(const spa_fraction& a, const spa_fraction& b) {
  return a.num == b.num && a.denom == b.denom;
}

namespace {

// The code a raw format is offered as; 0 for none.
DWORD offeredCode(spa_video_format f) {
  switch (f) {
    case SPA_VIDEO_FORMAT_YUY2:
    case SPA_VIDEO_FORMAT_UYVY:
      return kYuy2;
    case SPA_VIDEO_FORMAT_NV12:
    case SPA_VIDEO_FORMAT_I420:
    case SPA_VIDEO_FORMAT_GRAY8:
      return kI420;
    case SPA_VIDEO_FORMAT_YV12:
      return kYv12;
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR:
      return kRgb24;
    case SPA_VIDEO_FORMAT_ENCODED:  // Motion-JPEG's stand-in
      return kMjpg;
    default:
      return 0xffffffff;
  }
}

// Formats whose pictures hold whole pixel pairs: the YUV ones.
bool yuv(spa_video_format f) {
  return f != SPA_VIDEO_FORMAT_RGB && f != SPA_VIDEO_FORMAT_BGR && f != SPA_VIDEO_FORMAT_ENCODED;
}

// The values of a property: a plain value, or the values of an enumeration (its first value is
// the default and repeats in the list), or the default of a range or any other choice.
template <class T>
std::vector<T> valuesOf(const spa_pod* pod, std::uint32_t type) {
  std::vector<T> values;
  if (!pod) return values;
  std::uint32_t count = 0, choice = SPA_CHOICE_None;
  const spa_pod* value = spa_pod_get_values(pod, &count, &choice);
  if (!value || SPA_POD_TYPE(value) != type || count == 0) return values;
  const auto* items = static_cast<const T*>(SPA_POD_BODY_CONST(value));
  if (choice == SPA_CHOICE_Enum) {
    for (std::uint32_t i = 1; i < count; ++i)
      if (std::find(values.begin(), values.end(), items[i]) == values.end())
        values.push_back(items[i]);
    if (values.empty()) values.push_back(items[0]);
  } else {
    values.push_back(items[0]);
  }
  return values;
}

const spa_pod* property(const spa_pod* param, std::uint32_t key) {
  const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, key);
  return prop ? &prop->value : nullptr;
}

REFERENCE_TIME intervalOf(const spa_fraction& rate) {
  if (rate.num == 0) return 0;
  return REFERENCE_TIME(kReferenceTimePerSecond) * REFERENCE_TIME(rate.denom) /
         REFERENCE_TIME(rate.num);
}

// Copies `rows` rows of `rowBytes` from rows `stride` apart to packed rows.
BYTE* copyRows(const BYTE* src, std::size_t stride, std::size_t rowBytes, std::size_t rows,
               BYTE* dst) {
  for (std::size_t y = 0; y < rows; ++y)
    std::memcpy(dst + y * rowBytes, src + y * stride, rowBytes);
  return dst + rows * rowBytes;
}

}  // namespace

std::vector<PipeWireMode> modesOfEnumFormat(const spa_pod* param) {
  std::vector<PipeWireMode> modes;
  if (!param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Format)) return modes;
  std::uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      (mediaSubtype != SPA_MEDIA_SUBTYPE_raw && mediaSubtype != SPA_MEDIA_SUBTYPE_mjpg))
    return modes;
  // Motion-JPEG has no raw format: one pseudo-format stands for it below.
  const auto formats =
      mediaSubtype == SPA_MEDIA_SUBTYPE_mjpg
          ? std::vector<std::uint32_t>{SPA_VIDEO_FORMAT_ENCODED}
          : valuesOf<std::uint32_t>(property(param, SPA_FORMAT_VIDEO_format), SPA_TYPE_Id);
  const auto sizes =
      valuesOf<spa_rectangle>(property(param, SPA_FORMAT_VIDEO_size), SPA_TYPE_Rectangle);
  auto rates =
      valuesOf<spa_fraction>(property(param, SPA_FORMAT_VIDEO_framerate), SPA_TYPE_Fraction);
  if (rates.empty()) rates.push_back(SPA_FRACTION(0, 1));
  for (std::uint32_t f : formats) {
    const auto format = spa_video_format(f);
    const DWORD code = offeredCode(format);
    if (code == 0xffffffff) continue;
    for (const spa_rectangle& size : sizes) {
      if (size.width == 0 || size.height == 0) continue;
      if (yuv(format) && (size.width % 2 || size.height % 2)) continue;
      for (const spa_fraction& rate : rates) {
        PipeWireMode mode;
        mode.subtype = mediaSubtype;
        mode.format = format;
        mode.rate = rate;
        mode.capability.format =
            makeVideoFormat(code, LONG(size.width), LONG(size.height), intervalOf(rate));
        mode.capability.minFrameInterval = mode.capability.maxFrameInterval =
            mode.capability.format.frameInterval;
        modes.push_back(mode);
      }
    }
  }
  return modes;
}

void orderModes(std::vector<PipeWireMode>* modes) {
  std::stable_partition(modes->begin(), modes->end(),
                        [](const PipeWireMode& m) { return m.format == SPA_VIDEO_FORMAT_YUY2; });
}

const spa_pod* buildFormatParam(spa_pod_builder* builder, const PipeWireMode& mode) {
  const VideoFormat& f = mode.capability.format;
  spa_rectangle size = SPA_RECTANGLE(std::uint32_t(f.width), std::uint32_t(f.height));
  spa_fraction rate = mode.rate;
  if (mode.subtype == SPA_MEDIA_SUBTYPE_mjpg)
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(mode.format), SPA_FORMAT_VIDEO_size,
      SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
}

std::size_t copyPipeWireFrame(const PipeWireMode& mode, const BYTE* frame, std::size_t used,
                              std::size_t stride, BYTE* sample, std::size_t capacity) {
  const VideoFormat& f = mode.capability.format;
  if (mode.subtype == SPA_MEDIA_SUBTYPE_mjpg) {
    // The frame's own bytes, however many: a frame padded beyond the sample keeps its first
    // bytes (the picture ends before the padding; one that does not fit is marked by the
    // decoder instead of vanishing).
    if (used == 0) return 0;
    const std::size_t n = std::min(used, capacity);
    std::memcpy(sample, frame, n);
    return n;
  }
  const std::size_t w = std::size_t(f.width), h = std::size_t(f.height);
  const std::size_t out = f.imageSize;
  if (capacity < out) return 0;
  std::optional<RepackFormat> repack;
  std::size_t rowBytes = w;  // of the first plane
  switch (mode.format) {
    case SPA_VIDEO_FORMAT_YUY2:
      rowBytes = 2 * w;
      break;
    case SPA_VIDEO_FORMAT_UYVY:
      repack = RepackFormat::kUyvy;
      rowBytes = 2 * w;
      break;
    case SPA_VIDEO_FORMAT_NV12:
      repack = RepackFormat::kNv12;
      break;
    case SPA_VIDEO_FORMAT_GRAY8:
      repack = RepackFormat::kGrey;
      break;
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR:
      rowBytes = 3 * w;
      break;
    default:
      break;
  }
  if (stride < rowBytes) stride = rowBytes;
  if (repack) {
    if (used < repackSourceBytes(*repack, w, h, stride)) return 0;
    repackFrame(*repack, frame, stride, w, h, sample);
    return out;
  }
  switch (mode.format) {
    case SPA_VIDEO_FORMAT_YUY2:
      if (used < stride * (h - 1) + rowBytes) return 0;
      copyRows(frame, stride, rowBytes, h, sample);
      return out;
    case SPA_VIDEO_FORMAT_I420:
    case SPA_VIDEO_FORMAT_YV12: {
      // Three planes; the chroma planes' rows are half the luma rows' stride apart.
      const std::size_t chromaStride = stride / 2;
      if (used < stride * h + 2 * chromaStride * (h / 2)) return 0;
      BYTE* to = copyRows(frame, stride, w, h, sample);
      to = copyRows(frame + stride * h, chromaStride, w / 2, h / 2, to);
      copyRows(frame + stride * h + chromaStride * (h / 2), chromaStride, w / 2, h / 2, to);
      return out;
    }
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR: {
      if (used < stride * (h - 1) + rowBytes) return 0;
      const std::size_t outStride = std::size_t(rgb24Stride(LONG(w)));
      const bool swap = mode.format == SPA_VIDEO_FORMAT_RGB;
      for (std::size_t y = 0; y < h; ++y) {
        const BYTE* s = frame + y * stride;
        BYTE* d = sample + (h - 1 - y) * outStride;
        for (std::size_t x = 0; x < w; ++x, s += 3, d += 3) {
          d[0] = swap ? s[2] : s[0];
          d[1] = s[1];
          d[2] = swap ? s[0] : s[2];
        }
        std::memset(d, 0, outStride - 3 * w);
      }
      return out;
    }
    default:
      return 0;
  }
}
