// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A YUV frame of one colour, for the tests of the converters and of the decoding.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/com/types.h"

// How the frame lies: planar 4:2:0 with U (I420, IYUV) or V (YV12) first, or packed 4:2:2
// (YUY2 and its aliases).
enum class YuvLayout { kPlanarUFirst, kPlanarVFirst, kPacked };

// A frame of W x H pixels of the given samples, exactly as many bytes as the converters read:
// (W * H * 3) / 2 planar, W * H * 2 packed.
inline std::vector<BYTE> uniformYuvFrame(YuvLayout layout, int w, int h, BYTE y, BYTE u, BYTE v) {
  const std::size_t luma = static_cast<std::size_t>(w) * h;
  if (layout == YuvLayout::kPacked) {
    std::vector<BYTE> frame(luma * 2);
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) {
      frame[i] = y;
      frame[i + 1] = u;
      frame[i + 2] = y;
      frame[i + 3] = v;
    }
    return frame;
  }
  std::vector<BYTE> frame(luma * 3 / 2);
  const std::size_t second = luma + luma / 4;
  const BYTE first = layout == YuvLayout::kPlanarVFirst ? v : u;
  const BYTE last = layout == YuvLayout::kPlanarVFirst ? u : v;
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = i < luma ? y : (i < second ? first : last);
  return frame;
}
