// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// VideoFormat: one uncompressed or Motion-JPEG video format, and its media type form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dshow/dshow_types.h"

// A frame format as device sources and the capture pin speak of it. For uncompressed RGB24
// `compression` is BI_RGB and rows are blue, green, red, stored bottom-up with rows padded to
// four bytes; for the YUV formats and MJPG it is the FourCC.
struct VideoFormat {
  GUID subtype = GUID_NULL;
  DWORD compression = BI_RGB;
  WORD bitCount = 0;
  LONG width = 0;
  LONG height = 0;
  // Bytes of one frame; for Motion-JPEG the largest frame the format allows.
  DWORD imageSize = 0;
  // 100-nanosecond units between frames; 0 when the source sends as fast as it can.
  REFERENCE_TIME frameInterval = 0;

  bool compressed() const { return compression == MAKEFOURCC('M', 'J', 'P', 'G'); }
  // Same subtype and size (the frame interval is not compared).
  bool sameFrames(const VideoFormat& o) const {
    return subtype == o.subtype && width == o.width && height == o.height;
  }
};

// One capability of a device: a format with the range of frame intervals it supports.
struct VideoCapability {
  VideoFormat format;
  REFERENCE_TIME minFrameInterval = 0;
  REFERENCE_TIME maxFrameInterval = 0;
};

inline constexpr REFERENCE_TIME kReferenceTimePerSecond = 10'000'000;

// The codes device sources offer. kRgb24 stands for MEDIASUBTYPE_RGB24 (compression BI_RGB).
inline constexpr DWORD kRgb24 = 0;
inline constexpr DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
inline constexpr DWORD kIyuv = MAKEFOURCC('I', 'Y', 'U', 'V');
inline constexpr DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');
inline constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
inline constexpr DWORD kYunv = MAKEFOURCC('Y', 'U', 'N', 'V');
inline constexpr DWORD kYuyv = MAKEFOURCC('Y', 'U', 'Y', 'V');
inline constexpr DWORD kMjpg = MAKEFOURCC('M', 'J', 'P', 'G');

// The largest frames offered: kMaxFrameSide pixels a side and kMaxFrameBytes a frame. Sizes
// come from drivers and from other programs (a PipeWire node announces any it likes); larger
// ones are left out, so that every sample is of a size one can allocate and every frame size
// fits the 32-bit sizes of a media type.
inline constexpr std::uint32_t kMaxFrameSide = 16384;
inline constexpr std::uint64_t kMaxFrameBytes = std::uint64_t(256) << 20;

// Bytes of one frame of `code` at `width` x `height`, computed in 64 bits: RGB24 rows padded to
// four bytes, 12 bits a pixel for I420, IYUV and YV12, 16 for the 4:2:2 codes and for
// Motion-JPEG's largest frame, 0 for any other code. nullopt for a side of 0 or above
// kMaxFrameSide, or a frame above kMaxFrameBytes.
std::optional<std::uint64_t> boundedFrameBytes(DWORD code, std::uint64_t width,
                                               std::uint64_t height);

// A format of `code` (kRgb24 or one of the FourCCs above) at the given size and interval, with
// its subtype, bit count and frame size (boundedFrameBytes) filled in. Widths and heights must
// be even for the YUV codes, and within the bounds above: outside them the frame size is 0.
VideoFormat makeVideoFormat(DWORD code, LONG width, LONG height, REFERENCE_TIME frameInterval);

// Bytes of one RGB24 row: three per pixel, padded to a multiple of four.
inline LONG rgb24Stride(LONG width) {
  return (width * 3 + 3) & ~3;
}

// "YUY2", "RGB24", ...
std::string formatCodeName(const VideoFormat& format);

// A new media type (CoTaskMemAlloc'd, released with DeleteMediaType) with a FORMAT_VideoInfo
// block describing `format`; null when out of memory.
AM_MEDIA_TYPE* createVideoMediaType(const VideoFormat& format);
// Fills `mt` (which holds no format block) the same way.
HRESULT fillVideoMediaType(const VideoFormat& format, AM_MEDIA_TYPE* mt);

// Reads a FORMAT_VideoInfo media type; nullopt for anything else or a malformed block.
std::optional<VideoFormat> videoFormatFromMediaType(const AM_MEDIA_TYPE& mt);

// The VIDEO_STREAM_CONFIG_CAPS a capability describes.
VIDEO_STREAM_CONFIG_CAPS makeStreamConfigCaps(const VideoCapability& cap);
