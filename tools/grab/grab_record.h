// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Recording a running camera into a video file, for --record.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <tarnelo/frames/video_image.h>

struct RecordResult {
  enum class End {
    kDone,           // the frames or the time asked for were recorded
    kTimedOut,       // the time-out passed first
    kDeviceLost,     // the camera was lost
    kCaptureError,   // the capture stopped with an error
    kFormatChanged,  // the camera sent another format or size
    kFileFailed,     // the file could not be made or written: `error` says why
  };
  End end = End::kTimedOut;
  std::uint64_t written = 0;
  std::uint64_t dropped = 0;
  double seconds = 0;  // the time recorded
  std::string error;
};

// Records the running camera's frames into `file` (replacing it) until `frames` frames
// (0: no limit) or `seconds` of capture time (0: no limit) were taken, the time-out passed or
// the capture ended; then finishes the file, which a killed or failed recording also leaves
// playable.
RecordResult recordVideo(TVideoImage& video, const std::string& file, int frames, double seconds,
                         std::chrono::milliseconds timeout);
