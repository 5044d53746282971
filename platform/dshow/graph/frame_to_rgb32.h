// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Converting a frame of any supported format into a 32-bit picture for showing it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dshow/video_format.h"
#include "platform/jpeg/jpeg_codec.h"

// What the conversion keeps from frame to frame: the Motion-JPEG decoder, made on the first
// compressed frame and reused for every later one, and the decoded pixels. Thread-bound: one
// thread at a time (the renderer's streaming thread).
struct FrameToRgb32Scratch {
  std::unique_ptr<JpegDecoder> jpeg;
  std::vector<std::uint8_t> pixels;
};

// Writes `format`'s frame as 0xFFRRGGBB pixels, top-down, into `out` (width × height, row
// stride `outStride` bytes). False when the frame is too short or cannot be decoded; `out` is
// then left as it was.
bool frameToRgb32(const VideoFormat& format, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* out, int outStride, FrameToRgb32Scratch* scratch);
