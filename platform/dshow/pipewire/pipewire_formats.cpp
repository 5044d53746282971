// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWire video formats: reading a node's EnumFormat, asking for one, copying its frames.
#include "platform/dshow/pipewire/pipewire_formats.h"

#include <spa/debug/types.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// Distinct values a property may list: more than any camera offers, few enough that a node
// announcing thousands cannot make the modes (formats x sizes x rates) overflow memory.
constexpr std::size_t kMaxValues = 64;

// The values of a property: a plain value, or the values of an enumeration (its first value is
// the default and repeats in the list), or the default of a range or any other choice. Nothing
// for a value of another type or of the wrong size: the pod comes from another program.
template <class T>
std::vector<T> valuesOf(const spa_pod* pod, std::uint32_t type) {
  std::vector<T> values;
  if (!pod) return values;
  // A choice's body starts with its type and flags; SPA counts its values from what follows.
  if (SPA_POD_TYPE(pod) == SPA_TYPE_Choice && SPA_POD_BODY_SIZE(pod) < sizeof(spa_pod_choice_body))
    return values;
  std::uint32_t count = 0, choice = SPA_CHOICE_None;
  const spa_pod* value = spa_pod_get_values(pod, &count, &choice);
  if (!value || SPA_POD_TYPE(value) != type || count == 0) return values;
  // A choice's values are each as long as its child; a plain value may be longer than T.
  const bool fits = SPA_POD_TYPE(pod) == SPA_TYPE_Choice ? SPA_POD_BODY_SIZE(value) == sizeof(T)
                                                         : SPA_POD_BODY_SIZE(value) >= sizeof(T);
  if (!fits) return values;
  const auto* items = static_cast<const T*>(SPA_POD_BODY_CONST(value));
  if (choice == SPA_CHOICE_Enum) {
    for (std::uint32_t i = 1; i < count && values.size() < kMaxValues; ++i)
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
      // Sizes beyond the bounds (boundedFrameBytes) are left out.
      if (!boundedFrameBytes(code, size.width, size.height)) continue;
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

namespace {

// a * b and a + b in 64 bits; nullopt when the result does not fit.
std::optional<std::uint64_t> times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}
std::optional<std::uint64_t> plus(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  std::uint64_t r = 0;
  if (!a || !b || __builtin_add_overflow(*a, *b, &r)) return std::nullopt;
  return r;
}

// Bytes of `rows` rows of `rowBytes`, `stride` apart, the last without its padding.
std::optional<std::uint64_t> rowsSpan(std::uint64_t stride, std::uint64_t rowBytes,
                                      std::uint64_t rows) {
  if (rows == 0) return 0;
  return plus(times(stride, rows - 1), rowBytes);
}

// The planes of a planar format as a producer may send them in blocks of their own: each
// plane's row bytes and rows for a picture of w x h. No planes for a packed format.
struct PlaneShape {
  std::size_t rowBytes = 0, rows = 0;
};
struct PlaneShapes {
  std::array<PlaneShape, 3> planes{};
  std::size_t count = 0;
};
PlaneShapes planeShapes(spa_video_format format, std::size_t w, std::size_t h) {
  switch (format) {
    case SPA_VIDEO_FORMAT_I420:
    case SPA_VIDEO_FORMAT_YV12:
      return {{{{w, h}, {w / 2, h / 2}, {w / 2, h / 2}}}, 3};
    case SPA_VIDEO_FORMAT_NV12:
      return {{{{w, h}, {w, h / 2}, {}}}, 2};
    default:
      return {};
  }
}

}  // namespace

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
  if (f.width <= 0 || f.height == 0) return 0;
  const std::size_t w = std::size_t(f.width), h = std::size_t(std::abs(f.height));
  // The sample's size from the mode's own sides, in 64 bits and bounded, whatever its format's
  // image size says; a row stride beyond a whole frame is no frame's (and keeps every product
  // below within 64 bits).
  const std::optional<std::uint64_t> out = boundedFrameBytes(offeredCode(mode.format), w, h);
  if (!out || *out == 0 || *out > capacity || stride > kMaxFrameBytes) return 0;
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
  const auto span = rowsSpan(stride, rowBytes, h);
  if (!span || used < *span) return 0;
  if (repack) {
    if (used < repackSourceBytes(*repack, w, h, stride)) return 0;
    repackFrame(*repack, frame, stride, w, h, sample);
    return std::size_t(*out);
  }
  switch (mode.format) {
    case SPA_VIDEO_FORMAT_YUY2:
      copyRows(frame, stride, rowBytes, h, sample);
      return std::size_t(*out);
    case SPA_VIDEO_FORMAT_I420:
    case SPA_VIDEO_FORMAT_YV12: {
      // Three planes; the chroma planes' rows are half the luma rows' stride apart.
      const std::size_t chromaStride = stride / 2;
      const auto all = plus(times(stride, h), times(2 * chromaStride, h / 2));
      if (!all || used < *all) return 0;
      BYTE* to = copyRows(frame, stride, w, h, sample);
      to = copyRows(frame + stride * h, chromaStride, w / 2, h / 2, to);
      copyRows(frame + stride * h + chromaStride * (h / 2), chromaStride, w / 2, h / 2, to);
      return std::size_t(*out);
    }
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR: {
      const std::size_t outStride = (3 * w + 3) & ~std::size_t(3);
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
      return std::size_t(*out);
    }
    default:
      return 0;
  }
}

std::size_t copyPipeWirePlanes(const PipeWireMode& mode, const PipeWireBlock* blocks,
                               std::size_t count, BYTE* sample, std::size_t capacity,
                               std::vector<BYTE>* scratch) {
  if (count == 0) return 0;
  const VideoFormat& f = mode.capability.format;
  const PlaneShapes shapes =
      mode.subtype == SPA_MEDIA_SUBTYPE_raw && f.width > 0
          ? planeShapes(mode.format, std::size_t(f.width), std::size_t(std::abs(f.height)))
          : PlaneShapes{};
  // One block holds the whole frame (a packed format, or planes one after the other).
  if (count == 1 || shapes.count == 0)
    return copyPipeWireFrame(mode, blocks[0].data, blocks[0].used, blocks[0].stride, sample,
                             capacity);
  // Planes in blocks of their own: each is gathered, rows packed, one after the other, and
  // the frame so made is copied as one.
  if (count < shapes.count) return 0;
  std::optional<std::uint64_t> total = 0;
  for (std::size_t i = 0; i < shapes.count; ++i)
    total = plus(total, times(shapes.planes[i].rowBytes, shapes.planes[i].rows));
  if (!total || *total > capacity) return 0;  // never more than a sample holds
  // Grown once to a frame's size, then reused: no allocation per frame.
  scratch->resize(std::size_t(*total));
  BYTE* to = scratch->data();
  for (std::size_t i = 0; i < shapes.count; ++i) {
    const PipeWireBlock& b = blocks[i];
    const PlaneShape& p = shapes.planes[i];
    const std::size_t stride = std::max(b.stride, p.rowBytes);
    const auto span = rowsSpan(stride, p.rowBytes, p.rows);
    if (!b.data || !span || b.used < *span) return 0;
    to = copyRows(b.data, stride, p.rowBytes, p.rows, to);
  }
  return copyPipeWireFrame(mode, scratch->data(), scratch->size(), 0, sample, capacity);
}

std::optional<PipeWireFormat> formatOfParam(const spa_pod* param) {
  if (!param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Format)) return std::nullopt;
  std::uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video)
    return std::nullopt;
  PipeWireFormat f;
  f.subtype = mediaSubtype;
  if (mediaSubtype == SPA_MEDIA_SUBTYPE_raw) {
    spa_video_info_raw raw{};
    if (spa_format_video_raw_parse(param, &raw) < 0) return std::nullopt;
    f.format = raw.format;
    f.width = raw.size.width;
    f.height = raw.size.height;
  } else if (mediaSubtype == SPA_MEDIA_SUBTYPE_mjpg) {
    spa_video_info_mjpg mjpg{};
    if (spa_format_video_mjpg_parse(param, &mjpg) < 0) return std::nullopt;
    f.format = SPA_VIDEO_FORMAT_ENCODED;
    f.width = mjpg.size.width;
    f.height = mjpg.size.height;
  } else {
    f.format = SPA_VIDEO_FORMAT_UNKNOWN;
  }
  return f;
}

bool sameFrames(const PipeWireFormat& format, const PipeWireMode& mode) {
  const VideoFormat& v = mode.capability.format;
  return format.subtype == mode.subtype &&
         (mode.subtype == SPA_MEDIA_SUBTYPE_mjpg || format.format == mode.format) &&
         LONG(format.width) == v.width && LONG(format.height) == std::abs(v.height);
}

std::string describeFormat(const PipeWireFormat& format) {
  const char* name = nullptr;
  if (format.subtype == SPA_MEDIA_SUBTYPE_mjpg)
    name = "MJPG";
  else if (format.subtype == SPA_MEDIA_SUBTYPE_raw)
    name = spa_debug_type_find_short_name(spa_type_video_format, format.format);
  return std::to_string(format.width) + " \u00d7 " + std::to_string(format.height) + " " +
         (name ? name : "video of another kind");
}
