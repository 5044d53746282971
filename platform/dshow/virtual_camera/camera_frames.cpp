// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The camera formats that are repacked, made from the formats they are repacked into.
#include "platform/dshow/virtual_camera/camera_frames.h"

#include <cstring>
#include <utility>

// The product is taken in size_t, so it is not held to int's range. A 640 x 480 frame comes to
// 460800 bytes as NV12, 614400 as UYVY and 307200 as GREY.
std::size_t cameraFrameBytes(RepackFormat format, int width, int height) {
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  switch (format) {
    case RepackFormat::kNv12:
    case RepackFormat::kNv21:
      return pixels * 3 / 2;
    case RepackFormat::kUyvy:
    case RepackFormat::kYvyu:
      return pixels * 2;
    case RepackFormat::kGrey:
      return pixels;
  }
  return 0;
}

// `sample` and `out` must not overlap: memcpy forbids it, and the loops write output before all
// the input is read.
void packCameraFrame(RepackFormat format, const std::uint8_t* sample, int width, int height,
                     std::uint8_t* out) {
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  switch (format) {
    case RepackFormat::kNv12:
    case RepackFormat::kNv21: {
      std::memcpy(out, sample, pixels);
      const std::uint8_t* u = sample + pixels;
      const std::uint8_t* v = u + pixels / 4;
      // NV21 stores V first in each pair; swapping the source pointers lets one loop serve both
      // orders.
      if (format == RepackFormat::kNv21) std::swap(u, v);
      std::uint8_t* chroma = out + pixels;
      // At 4 x 2 pixels this writes two pairs, out[8] to out[11].
      for (std::size_t i = 0; i < pixels / 4; ++i) {
        chroma[2 * i] = u[i];
        chroma[2 * i + 1] = v[i];
      }
      break;
    }
    case RepackFormat::kUyvy:
    case RepackFormat::kYvyu:
      // From Y0 U Y1 V.
      for (std::size_t i = 0; i < pixels / 2; ++i) {
        const std::uint8_t* g = sample + 4 * i;
        std::uint8_t* o = out + 4 * i;
        if (format == RepackFormat::kUyvy) {
          o[0] = g[1], o[1] = g[0], o[2] = g[3], o[3] = g[2];
        } else {
          // Luma stays put and only the chroma bytes trade places: Y0 V Y1 U.
          o[0] = g[0], o[1] = g[3], o[2] = g[2], o[3] = g[1];
        }
      }
      break;
    case RepackFormat::kGrey:
      // Chroma after the luma plane is not read.
      std::memcpy(out, sample, pixels);
      break;
  }
}
