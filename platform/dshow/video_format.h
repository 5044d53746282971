// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// VideoFormat: one uncompressed or Motion-JPEG video format, and its media type form.
#pragma once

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

// A format of `code` (kRgb24 or one of the FourCCs above) at the given size and interval, with
// its subtype, bit count and frame size filled in. Widths and heights must be even for the
// YUV codes.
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
