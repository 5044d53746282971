// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// What a recording holds, read back with FFmpeg's demuxer and decoders, and the frames the
// tests record: the virtual camera's test picture in each format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "record/recorded_frame.h"

struct MoviePacket {
  std::vector<std::uint8_t> bytes;
  std::int64_t time = 0;  // microseconds
};

// A decoded 4:2:0 picture's planes, top row first, without padding.
struct MoviePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> y, u, v;
};

struct Movie {
  std::string container;  // the demuxer's name: "matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2"
  std::string codec;      // "mjpeg", "h264"
  int width = 0;
  int height = 0;
  std::vector<MoviePacket> packets;
  // Every picture the decoder gives, in order (H.264 only).
  std::vector<MoviePicture> pictures;
  // The last packet's end: its time plus its duration, in microseconds.
  std::int64_t end = 0;
  // The duration the file's header gives, in microseconds; -1 when it gives none.
  std::int64_t duration = -1;
  // Whether the demuxer stopped on an error rather than at the end (a file cut short).
  bool truncated = false;
};

// Reads `file`; fails the calling test (and returns what it has) when it cannot be opened.
Movie readMovie(const std::filesystem::path& file);

// Frame `n` of the test picture in `format` (RGB24, YUY2, I420, YV12, or Motion-JPEG at
// quality 85), as the virtual camera sends it.
std::vector<std::uint8_t> testFrame(const record::FrameFormat& format, std::uint64_t n);
// Its planes as a 4:2:0 decoder should give them back (a 2×2 block has the chroma of its
// top-left pixel).
MoviePicture testPicture(int width, int height, std::uint64_t n);
// The peak signal-to-noise ratio of `got` against `want`, in decibels (100 when equal).
double psnr(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got);
