// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A frame as the recorder takes it: the camera's bytes, their format and when they were taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace record {

// FourCC codes the recorder knows; 0 is uncompressed 24-bit RGB (blue, green, red, bottom-up,
// rows padded to four bytes).
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
         std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
inline constexpr std::uint32_t kRgb24 = 0;
inline constexpr std::uint32_t kMjpg = fourCC('M', 'J', 'P', 'G');
inline constexpr std::uint32_t kYuy2 = fourCC('Y', 'U', 'Y', '2');
inline constexpr std::uint32_t kYuyv = fourCC('Y', 'U', 'Y', 'V');
inline constexpr std::uint32_t kYunv = fourCC('Y', 'U', 'N', 'V');
inline constexpr std::uint32_t kI420 = fourCC('I', '4', '2', '0');
inline constexpr std::uint32_t kIyuv = fourCC('I', 'Y', 'U', 'V');
inline constexpr std::uint32_t kYv12 = fourCC('Y', 'V', '1', '2');

// The format of a stream of frames.
struct FrameFormat {
  std::uint32_t fourCC = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

// Borrowed bytes: valid only for the call they are passed to.
struct FrameView {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  FrameFormat format;
  // Microseconds of the monotonic clock.
  std::int64_t captureTime = 0;
};

}  // namespace record
