// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Writes one video stream into a Matroska or fragmented MP4 file: Motion-JPEG copied as the
// camera sent it (Matroska), everything else encoded to H.264.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "record/av_holders.h"
#include "record/file_sink.h"
#include "record/h264_encoder.h"
#include "record/picture_converter.h"
#include "record/recorded_frame.h"

namespace record {

// The container for a file name's ending (".mkv": "matroska", ".mp4": "mp4"), or nullptr.
const char* containerFor(const std::filesystem::path& file);

// Threads: one thread at a time (the recorder's worker). Every method throws RecordError with
// the cause when the file cannot be written; the file then holds what was written before.
class MovieWriter {
 public:
  // Writes the file's header for frames of `format` into `sink`.
  MovieWriter(FileSink& sink, const char* container, const FrameFormat& format);

  // Writes a frame `time` microseconds after the first; false when the frame was left out
  // (too short for its format, or a JPEG that does not decode).
  bool write(const std::vector<std::uint8_t>& bytes, std::int64_t time);
  // Writes what the encoder holds and the file's index, and hands everything to the disk.
  void finish();

 private:
  void writePacket(AVPacket& packet);
  void checkSink();

  FileSink& sink_;
  FrameFormat format_;
  OutputContextPtr output_;
  AVStream* stream_ = nullptr;
  std::unique_ptr<H264Encoder> encoder_;  // none when Motion-JPEG is copied
  PictureConverter converter_;
  PacketPtr packet_;
  // Microseconds: the last frame's time and the interval before it (the last frame's length).
  std::int64_t lastTime_ = -1;
  std::int64_t interval_ = 0;
  std::int64_t lastKeyTime_ = -1;
};

}  // namespace record
