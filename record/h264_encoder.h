// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// H.264 with FFmpeg's libx264 encoder, 4:2:0, set for real time beside the viewer.
#pragma once

#include <functional>

#include "record/av_holders.h"

namespace record {

// libx264's speed preset and quality. "ultrafast": at 1920 x 1080 it took 9 ms of processor
// time a frame here (with the conversion from YUY2), about a quarter of one core at 30 frames
// per second, where "superfast" took 21 ms and "veryfast" 29 ms, too close to a whole core on a
// two-core machine that also shows the picture; its files are larger for the same quality.
// "zerolatency" hands out each frame's packet at once (no look-ahead queue of raw pictures, no
// B-frames), so a file cut short loses no frame held in the encoder and finishing does not wait
// for a queue to drain. CRF 23 is x264's default quality.
inline constexpr const char* kX264Preset = "ultrafast";
inline constexpr const char* kX264Tune = "zerolatency";
inline constexpr const char* kX264Crf = "23";

// Threads: one thread at a time (the recorder's worker).
class H264Encoder {
 public:
  using PacketSink = std::function<void(AVPacket& packet)>;

  // `timeBase`: the pictures' times; `globalHeader`: the container keeps the parameter sets
  // in its header (Matroska, MP4). Throws RecordError.
  H264Encoder(int width, int height, AVRational timeBase, bool globalHeader);

  const AVCodecContext& context() const { return *codec_; }
  // A picture of the encoder's size in YUV 4:2:0, ready to be filled; make it writable
  // (picture()) before each fill, as the encoder may still hold the previous one.
  AVFrame& picture();
  // Encodes the picture with its pts; `key` asks for a key frame. Hands each packet out.
  void encode(bool key, const PacketSink& out);
  // Hands out what the encoder still holds.
  void drain(const PacketSink& out);

 private:
  void receive(const PacketSink& out);

  CodecContextPtr codec_;
  FramePtr picture_;
  PacketPtr packet_;
};

}  // namespace record
