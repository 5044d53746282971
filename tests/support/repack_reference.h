// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The samples of repacked camera frames written out the plain way, one byte at a time: what
// the tests compare the device sources' repacks with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dshow/repack/frame_repack.h"

// The I420 (NV12, NV21, GREY) or YUY2 (UYVY, YVYU) sample of a W x H camera frame (even W and
// H) whose rows lie `stride` bytes apart; NV12 and NV21 chroma rows follow the luma rows at
// the same stride.
inline std::vector<std::uint8_t> referenceRepack(RepackFormat format, const std::uint8_t* frame,
                                                 std::size_t stride, int width, int height) {
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  std::vector<std::uint8_t> out;
  if (format == RepackFormat::kUyvy || format == RepackFormat::kYvyu) {
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; x += 2) {
        const std::uint8_t* g = frame + y * stride + 2 * x;
        if (format == RepackFormat::kUyvy)  // U Y0 V Y1
          out.insert(out.end(), {g[1], g[0], g[3], g[2]});
        else  // Y0 V Y1 U
          out.insert(out.end(), {g[0], g[3], g[2], g[1]});
      }
    }
    return out;
  }
  for (std::size_t y = 0; y < h; ++y)
    out.insert(out.end(), frame + y * stride, frame + y * stride + w);
  std::vector<std::uint8_t> u, v;
  for (std::size_t y = 0; y < h / 2; ++y) {
    for (std::size_t x = 0; x < w / 2; ++x) {
      const std::uint8_t* pair = frame + (h + y) * stride + 2 * x;
      if (format == RepackFormat::kGrey) {
        u.push_back(128);
        v.push_back(128);
      } else if (format == RepackFormat::kNv12) {
        u.push_back(pair[0]);
        v.push_back(pair[1]);
      } else {
        v.push_back(pair[0]);
        u.push_back(pair[1]);
      }
    }
  }
  out.insert(out.end(), u.begin(), u.end());
  out.insert(out.end(), v.begin(), v.end());
  return out;
}
