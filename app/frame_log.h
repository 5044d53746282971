// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FrameLog: the viewer's figures written to a file for measuring scripts.
#pragma once

#include <cstdint>

#include "app/log_file.h"

// With TARNELO_FRAME_LOG naming a file, the viewer appends one line per 30 frames it has shown:
// "shown N fps F skipped S", the frames painted since the program started and the figures of
// the frame-rate text. Without it nothing is written. Thread-bound: the user-interface thread.
class FrameLog {
 public:
  FrameLog() = default;
  // One frame painted; the video image object's frame rate and skipped count.
  void frameShown(double framesPerSecond, std::int32_t framesSkipped);

 private:
  LogFile file_{"TARNELO_FRAME_LOG", LogFile::Mode::kAppend};
  std::int64_t shown_ = 0;
};
