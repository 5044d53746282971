// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Display conversion of RGB24, planar and packed YUV and Motion-JPEG frames (BT.601).
#include "platform/dshow/graph/frame_to_rgb32.h"

#include <algorithm>
#include <cstring>

namespace {

inline std::uint32_t pack(int r, int g, int b) {
  return 0xFF000000u | (std::uint32_t(std::clamp(r, 0, 255)) << 16) |
         (std::uint32_t(std::clamp(g, 0, 255)) << 8) | std::uint32_t(std::clamp(b, 0, 255));
}

inline std::uint32_t yuvPixel(int y, int u, int v) {
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  return pack((c + 409 * e) >> 8, (c - 100 * d - 208 * e) >> 8, (c + 516 * d) >> 8);
}

// Decodes a Motion-JPEG frame of exactly w x h into scratch->pixels (R, G, B, top-down). A
// damaged frame is shown with what could be decoded, as a camera's viewer would.
bool decodeFrame(const std::uint8_t* data, std::size_t length, int w, int h,
                 FrameToRgb32Scratch* scratch) {
  if (!scratch->jpeg) scratch->jpeg = JpegDecoder::create({JpegDamage::kIgnore, 0}, nullptr);
  if (!scratch->jpeg) return false;
  int jw = 0, jh = 0;
  if (!scratch->jpeg->readHeader(data, length, &jw, &jh, nullptr) || jw != w || jh != h)
    return false;
  scratch->pixels.resize(std::size_t(w) * h * 3);
  return scratch->jpeg->readPixels(JpegPixelOrder::kRgb, scratch->pixels.data(),
                                   static_cast<std::ptrdiff_t>(w) * 3, nullptr);
}

}  // namespace

bool frameToRgb32(const VideoFormat& f, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* out, int outStride, FrameToRgb32Scratch* scratch) {
  const int w = f.width;
  const int h = f.height;
  auto row = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(out + std::size_t(outStride) * y);
  };
  if (f.compressed()) {
    if (!decodeFrame(data, length, w, h, scratch)) return false;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = scratch->pixels.data() + std::size_t(y) * w * 3;
      std::uint32_t* d = row(y);
      for (int x = 0; x < w; ++x)
        d[x] = pack(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
    }
    return true;
  }
  if (length < f.imageSize) return false;
  switch (f.compression) {
    case kRgb24: {
      const std::size_t stride = std::size_t(rgb24Stride(w));
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = data + stride * std::size_t(h - 1 - y);
        std::uint32_t* d = row(y);
        for (int x = 0; x < w; ++x)
          d[x] = pack(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
      }
      return true;
    }
    case kI420:
    case kIyuv:
    case kYv12: {
      const std::uint8_t* yp = data;
      const std::uint8_t* up = data + std::size_t(w) * h;
      const std::uint8_t* vp = up + std::size_t(w / 2) * (h / 2);
      if (f.compression == kYv12) std::swap(up, vp);
      for (int y = 0; y < h; ++y) {
        std::uint32_t* d = row(y);
        const std::uint8_t* ys = yp + std::size_t(w) * y;
        const std::uint8_t* us = up + std::size_t(w / 2) * (y / 2);
        const std::uint8_t* vs = vp + std::size_t(w / 2) * (y / 2);
        for (int x = 0; x < w; ++x)
          d[x] = yuvPixel(ys[x], us[x / 2], vs[x / 2]);
      }
      return true;
    }
    case kYuy2:
    case kYunv:
    case kYuyv: {
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = data + std::size_t(w) * 2 * y;
        std::uint32_t* d = row(y);
        for (int x = 0; x + 1 < w; x += 2) {
          const std::uint8_t* p = s + 2 * x;
          d[x] = yuvPixel(p[0], p[1], p[3]);
          d[x + 1] = yuvPixel(p[2], p[1], p[3]);
        }
      }
      return true;
    }
    default:
      return false;
  }
}
