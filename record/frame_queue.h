// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A bounded queue of frames from the camera's streaming thread to the recorder's worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "record/recorded_frame.h"

namespace record {

// A frame the queue owns: its bytes stay in their slot's buffer, which is reused.
struct QueuedFrame {
  std::vector<std::uint8_t> bytes;
  FrameFormat format;
  std::int64_t captureTime = 0;
};

// A fixed number of slots. The producer takes a free slot, copies the frame into it outside
// the lock and hands it over; with no slot free the frame is dropped and counted, so the
// producer never waits for the consumer. A slot's buffer keeps its capacity, so frames of the
// same size cost no allocation after the first round.
//
// Threads: push runs on one producer thread (the streaming thread); pop, release and close run
// on the consumer. The lock is held only to move slot numbers between the two lists.
class FrameQueue {
 public:
  explicit FrameQueue(std::size_t slots);

  // Copies the frame into a free slot; false (the frame dropped) when none is free or the
  // queue is closed.
  bool push(const FrameView& frame);
  // The oldest frame's slot, waiting for one; nullopt once the queue is closed and empty.
  std::optional<std::size_t> pop();
  QueuedFrame& slot(std::size_t index) { return slots_[index]; }
  // Gives a slot back once its frame was written.
  void release(std::size_t index);
  // Takes no more frames; pop still gives those queued.
  void close();

 private:
  std::vector<QueuedFrame> slots_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::vector<std::size_t> free_;
  std::deque<std::size_t> queued_;
  bool closed_ = false;
};

}  // namespace record
