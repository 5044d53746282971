// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The Motion-JPEG frames the test producer publishes: frame n is the JPEG of the numbered
// pattern (numbered_frames.h) read as R, G, B pixels, with n in a comment segment right after
// the start-of-image marker, so a consumer can rebuild the frame it received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/pipewire/numbered_frames.h"

// Where the number sits in a numbered JPEG: after SOI (2 bytes) and COM's marker and length.
inline constexpr std::size_t kJpegNumberOffset = 6;

// Frame `number` at `width` x `height`; empty when the encoder fails.
inline std::vector<std::uint8_t> numberedJpeg(std::uint32_t number, int width, int height) {
  const auto rgb = numberedFrame(number, std::size_t(width) * std::size_t(height) * 3);
  std::vector<std::uint8_t> encoded;
  if (!encodeJpeg(rgb.data(), width, height, 75, &encoded, nullptr) || encoded.size() < 2)
    return {};
  // SOI, then COM of length 6 (the length field and four bytes of number), then the rest.
  std::vector<std::uint8_t> frame{0xFF,
                                  0xD8,
                                  0xFF,
                                  0xFE,
                                  0x00,
                                  0x06,
                                  std::uint8_t(number),
                                  std::uint8_t(number >> 8),
                                  std::uint8_t(number >> 16),
                                  std::uint8_t(number >> 24)};
  frame.insert(frame.end(), encoded.begin() + 2, encoded.end());
  return frame;
}
