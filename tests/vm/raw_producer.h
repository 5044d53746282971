// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A camera of raw frames for the tests: a thread that writes numbered pictures in one of the
// formats the V4L2 source repacks (NV12, UYVY, YVYU, GREY; v4l2loopback takes no NV21) into
// the output side of a v4l2loopback device.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/repack/frame_repack.h"

// One frame as the producer wrote it.
struct RawFrame {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> bytes;  // the whole frame, rows bytesPerLine() apart
};

// Writes frames (about 15 a second) from start() to stop(), numbered on from one run to the
// next. The picture: colour gradients that move from frame to frame, with the frame number in
// the middle (frame_number.h), turned into the format with BT.601 studio-range integers.
//
// Threads: start() and stop() are called by the test's thread; the writer thread makes and
// writes the frames. The record of written frames is shared under mutex_.
class RawProducer {
 public:
  explicit RawProducer(std::string node) : node_(std::move(node)) {}
  ~RawProducer() { stop(); }
  RawProducer(const RawProducer&) = delete;
  RawProducer& operator=(const RawProducer&) = delete;

  // Opens the node, sets `format` at `width` x `height` and starts writing. False, with the
  // reason, when the node refuses.
  bool start(RepackFormat format, int width, int height, std::string* error);
  // Stops writing and closes the node.
  void stop();

  // Bytes from one row to the next, as the driver set them.
  std::size_t bytesPerLine() const { return bytesPerLine_; }
  // A frame among the most recent ones written, by number.
  std::optional<RawFrame> frame(std::uint32_t number) const;

 private:
  void run(RepackFormat format, int width, int height);
  std::vector<std::uint8_t> picture(RepackFormat format, int width, int height,
                                    std::uint32_t number) const;

  std::string node_;
  int fd_ = -1;
  std::size_t bytesPerLine_ = 0;
  std::size_t sizeImage_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint32_t> next_{1};
  mutable std::mutex mutex_;
  std::deque<RawFrame> recent_;  // guarded by mutex_
};
