// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's capture-to-screen latency: the frame-rate text that shows it, and the log that
// TARNELO_LATENCY_LOG asks for.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "app/log_file.h"

// "30.0 fps, 0 skipped, 12 ms": the frame rate to one decimal, the frames skipped, and the
// latency in whole milliseconds (rounded); without a latency, "30.0 fps, 0 skipped".
QString frameRateText(double framesPerSecond, std::int32_t framesSkipped,
                      std::optional<std::int64_t> latencyMicroseconds);

// One line per frame, "LATENCY SKIPPED": its latency in microseconds and the frames skipped
// so far (FramesSkipped), into the file the environment variable TARNELO_LATENCY_LOG names
// (created or emptied when the log is made); does nothing without it. Lines are written through
// at once, so a measuring script can stop the program at any moment. Thread-bound: the
// user-interface thread.
class LatencyLog {
 public:
  void write(std::int64_t latencyMicroseconds, std::int32_t framesSkipped);

 private:
  LogFile file_{"TARNELO_LATENCY_LOG", LogFile::Mode::kEmpty};
};
