// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Turns a camera frame (raw, or Motion-JPEG decoded) into the encoder's YUV 4:2:0 picture.
#pragma once

#include <cstdint>
#include <vector>

#include "record/av_holders.h"
#include "record/recorded_frame.h"

namespace record {

// Threads: one thread at a time (the recorder's worker).
class PictureConverter {
 public:
  // Fills `picture` (YUV 4:2:0, its own size) from the frame's bytes; false when the frame is
  // shorter than its format needs or a JPEG that does not decode (the frame is left out).
  // Throws RecordError when FFmpeg cannot convert at all.
  bool convert(const std::vector<std::uint8_t>& bytes, const FrameFormat& format, AVFrame& picture);

 private:
  // The decoded picture of a Motion-JPEG frame, or nullptr.
  const AVFrame* decodeJpeg(const std::vector<std::uint8_t>& bytes);
  void scale(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat from,
             int width, int height, AVFrame& picture);

  ScaleContextPtr scale_;
  CodecContextPtr jpeg_;
  FramePtr decoded_;
  PacketPtr packet_;
};

}  // namespace record
