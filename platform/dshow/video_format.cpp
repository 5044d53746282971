// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Building video formats and converting them to and from media types.
#include "platform/dshow/video_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/com_api.h"

// Computes frame sizes, builds VideoFormat values from a pixel code and converts them to and from
// the AM_MEDIA_TYPE that DirectShow exchanges. boundedFrameBytes supplies the size,
// makeVideoFormat stores it as imageSize, and the media type's sample size and the bit rates
// derive from that. An unknown code with sides within the limits yields 0 bytes, not nullopt;
// makeVideoFormat stores 0 for both cases. Format blocks come from CoTaskMemAlloc and belong to
// the media type that receives them.
std::optional<std::uint64_t> boundedFrameBytes(DWORD code, std::uint64_t width,
                                               std::uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide)
    return std::nullopt;
  // Both sides below 2^15: no product here comes near 64 bits.
  const std::uint64_t pixels = width * height;
  std::uint64_t bytes = 0;
  switch (code) {
    case kRgb24:
      // Rows are rounded up to four bytes: a width of 5 needs 15, and (15 + 3) & ~3 gives 16.
      bytes = ((width * 3 + 3) & ~std::uint64_t(3)) * height;
      break;
    case kI420:
    case kIyuv:
    case kYv12:
      bytes = pixels * 3 / 2;
      break;
    case kYuy2:
    case kYunv:
    case kYuyv:
    case kMjpg:  // a camera's largest Motion-JPEG frame: two bytes a pixel, as UVC cameras say
      bytes = pixels * 2;
      break;
    default:
      break;
  }
  if (bytes > kMaxFrameBytes) return std::nullopt;
  return bytes;
}

VideoFormat makeVideoFormat(DWORD code, LONG width, LONG height, REFERENCE_TIME frameInterval) {
  VideoFormat f;
  f.width = width;
  f.height = height;
  f.frameInterval = frameInterval;
  f.compression = code;
  // RGB24 has a GUID of its own, not one made from a four-character code.
  f.subtype = code == kRgb24 ? MEDIASUBTYPE_RGB24 : fourCCSubtype(code);
  switch (code) {
    case kRgb24:
    case kMjpg:
      f.bitCount = 24;
      break;
    case kI420:
    case kIyuv:
    case kYv12:
      f.bitCount = 12;
      break;
    case kYuy2:
    case kYunv:
    case kYuyv:
      f.bitCount = 16;
      break;
    default:
      f.bitCount = 0;
  }
  if (width > 0 && height > 0)
    f.imageSize =
        DWORD(boundedFrameBytes(code, std::uint64_t(width), std::uint64_t(height)).value_or(0));
  return f;
}

std::string formatCodeName(const VideoFormat& format) {
  if (format.subtype == MEDIASUBTYPE_RGB24) return "RGB24";
  std::string s;
  // Lowest byte first: 0x32595559 gives Y, U, Y, 2.
  for (int i = 0; i < 4; ++i)
    s.push_back(char((format.compression >> (8 * i)) & 0xFF));
  return s;
}

HRESULT fillVideoMediaType(const VideoFormat& format, AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  // Allocated before *mt is touched, so a failure leaves it unchanged. On success *mt is
  // overwritten without releasing a format block it held, so the caller passes one that owns none.
  auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  new (vih) VIDEOINFOHEADER{};
  vih->rcSource = RECT{0, 0, format.width, format.height};
  vih->rcTarget = vih->rcSource;
  vih->AvgTimePerFrame = format.frameInterval;
  // The rate is capped because converting a floating-point value beyond 32 bits to DWORD is
  // undefined. For example, 614400 bytes every 333333 units of 100 ns give 147456147 bits a
  // second.
  if (format.frameInterval > 0)
    vih->dwBitRate = DWORD(std::min<long double>(
        4294967295.0L, (long double)format.imageSize * 8 * kReferenceTimePerSecond /
                           (long double)format.frameInterval));
  BITMAPINFOHEADER& bih = vih->bmiHeader;
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = format.width;
  // Positive: uncompressed RGB is bottom-up, and YUV codes always give a positive height.
  bih.biHeight = format.height;
  bih.biPlanes = 1;
  bih.biBitCount = format.bitCount;
  bih.biCompression = format.compression;
  bih.biSizeImage = format.imageSize;

  *mt = AM_MEDIA_TYPE{};
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = format.subtype;
  mt->bFixedSizeSamples = format.compressed() ? FALSE : TRUE;
  mt->bTemporalCompression = FALSE;
  mt->lSampleSize = format.imageSize;
  mt->formattype = FORMAT_VideoInfo;
  mt->pUnk = nullptr;
  mt->cbFormat = sizeof(VIDEOINFOHEADER);
  mt->pbFormat = reinterpret_cast<BYTE*>(vih);
  return S_OK;
}

AM_MEDIA_TYPE* createVideoMediaType(const VideoFormat& format) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  // A failed fill has attached no format block, so freeing the structure itself is enough.
  if (FAILED(fillVideoMediaType(format, mt))) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

std::optional<VideoFormat> videoFormatFromMediaType(const AM_MEDIA_TYPE& mt) {
  if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo) return std::nullopt;
  if (!mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) return std::nullopt;
  VIDEOINFOHEADER vih;
  // Copied out because a plain byte pointer promises no alignment; bytes after the fixed header
  // are ignored.
  std::memcpy(&vih, mt.pbFormat, sizeof(vih));
  const BITMAPINFOHEADER& bih = vih.bmiHeader;
  if (bih.biWidth <= 0 || bih.biHeight == 0) return std::nullopt;
  VideoFormat f;
  f.subtype = mt.subtype;
  f.compression = bih.biCompression;
  f.bitCount = bih.biBitCount;
  f.width = bih.biWidth;
  // A negative height marks top-down rows: -480 becomes 480, and the direction is not kept.
  f.height = std::abs(bih.biHeight);
  // Uncompressed RGB may leave biSizeImage at 0, so the sample size stands in.
  f.imageSize = bih.biSizeImage != 0 ? bih.biSizeImage : mt.lSampleSize;
  f.frameInterval = vih.AvgTimePerFrame;
  return f;
}

VIDEO_STREAM_CONFIG_CAPS makeStreamConfigCaps(const VideoCapability& cap) {
  VIDEO_STREAM_CONFIG_CAPS c{};
  const VideoFormat& f = cap.format;
  const SIZE size{f.width, f.height};
  c.guid = FORMAT_VideoInfo;
  c.VideoStandard = 0;
  c.InputSize = size;
  c.MinCroppingSize = size;
  c.MaxCroppingSize = size;
  c.CropGranularityX = 1;
  c.CropGranularityY = 1;
  c.CropAlignX = 1;
  c.CropAlignY = 1;
  c.MinOutputSize = size;
  c.MaxOutputSize = size;
  c.OutputGranularityX = 1;
  c.OutputGranularityY = 1;
  c.MinFrameInterval = cap.minFrameInterval;
  c.MaxFrameInterval = cap.maxFrameInterval;
  auto bits = [&](REFERENCE_TIME interval) -> LONG {
    // Without a usable interval the largest rate is reported, which also avoids a division by
    // zero.
    if (interval <= 0) return 0x7FFFFFFF;
    long double b = (long double)f.imageSize * 8 * kReferenceTimePerSecond / interval;
    return b > 2147483647.0L ? 0x7FFFFFFF : LONG(b);
  };
  // The bounds cross over, as the longest interval gives the lowest rate: at 614400 bytes a frame,
  // 2000000 units give 24576000 bits a second.
  c.MinBitsPerSecond = bits(cap.maxFrameInterval);
  c.MaxBitsPerSecond = bits(cap.minFrameInterval);
  return c;
}
