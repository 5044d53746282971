// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frames the test producer publishes: frame n of a format is a pattern that depends on n,
// with n itself in the first four bytes, so a consumer can rebuild the frame it received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Bytes of one W x H frame of a producer format (tightly packed rows).
inline std::size_t producerFrameBytes(const char* format, int width, int height) {
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  const std::string_view f(format);
  if (f == "YUY2" || f == "UYVY") return pixels * 2;
  if (f == "NV12" || f == "I420" || f == "YV12") return pixels * 3 / 2;
  if (f == "GRAY8") return pixels;
  if (f == "RGB" || f == "BGR") return pixels * 3;
  return 0;
}

// Frame `number`: byte i is (i * 7 + number * 13) mod 251, except the first four bytes, which
// hold `number` (little-endian).
inline std::vector<std::uint8_t> numberedFrame(std::uint32_t number, std::size_t bytes) {
  std::vector<std::uint8_t> frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i)
    frame[i] = std::uint8_t((i * 7 + std::size_t(number) * 13) % 251);
  for (std::size_t i = 0; i < 4 && i < bytes; ++i)
    frame[i] = std::uint8_t(number >> (8 * i));
  return frame;
}

// The number a frame carries.
inline std::uint32_t frameNumber(const std::uint8_t* frame) {
  return std::uint32_t(frame[0]) | std::uint32_t(frame[1]) << 8 | std::uint32_t(frame[2]) << 16 |
         std::uint32_t(frame[3]) << 24;
}
