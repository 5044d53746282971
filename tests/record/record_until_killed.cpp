// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Records the test picture at 30 frames per second until it is killed, for the test of a
// recording cut short: `record_until_killed FILE mjpg|yuy2`. After each frame it hands to the
// recorder it prints the number of frames handed so far.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "record/recorder.h"
#include "tests/record/movie_file.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool jpeg = std::strcmp(argv[2], "mjpg") == 0;
  const record::FrameFormat format{jpeg ? record::kMjpg : record::kYuy2, 320, 240};
  record::Recorder recorder(argv[1], {});
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t n = 0; n < 30 * 60; ++n) {
    std::this_thread::sleep_until(start + n * std::chrono::microseconds(33'333));
    const std::vector<std::uint8_t> frame = testFrame(format, n);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    recorder.push({frame.data(), frame.size(), format,
                   std::chrono::duration_cast<std::chrono::microseconds>(now).count()});
    std::printf("%llu\n", static_cast<unsigned long long>(n + 1));
    std::fflush(stdout);
  }
  return 1;  // never reached in the test: it kills this program first
}
