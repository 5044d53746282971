// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recorder's bounded frame queue.
#include "record/frame_queue.h"

#include <new>

namespace record {

// Passes frames between threads as slot numbers. push() takes a number from the free list, copies
// the bytes with the mutex released, then appends the number to the queued list, from which pop()
// takes the oldest. A number that was popped is in neither list, so its slot stays with the
// consumer until release() puts the number back.
FrameQueue::FrameQueue(std::size_t slots) : slots_(slots) {
  free_.reserve(slots);
  // Pushed in descending order, so that back() hands out slot 0 first: three slots give 2, 1, 0.
  for (std::size_t i = slots; i > 0; --i)
    free_.push_back(i - 1);
}

bool FrameQueue::push(const FrameView& frame) {
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_ || free_.empty()) return false;
    index = free_.back();
    free_.pop_back();
  }
  QueuedFrame& slot = slots_[index];
  try {
    slot.bytes.assign(frame.data, frame.data + frame.length);
  } catch (const std::bad_alloc&) {
    std::lock_guard lock(mutex_);
    free_.push_back(index);
    return false;
  }
  slot.format = frame.format;
  slot.captureTime = frame.captureTime;
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(index);
  }
  filled_.notify_one();
  return true;
}

std::optional<std::size_t> FrameQueue::pop() {
  std::unique_lock lock(mutex_);
  filled_.wait(lock, [&] { return !queued_.empty() || closed_; });
  if (queued_.empty()) return std::nullopt;
  std::size_t index = queued_.front();
  queued_.pop_front();
  return index;
}

void FrameQueue::release(std::size_t index) {
  std::lock_guard lock(mutex_);
  free_.push_back(index);
}

void FrameQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  filled_.notify_all();
}

}  // namespace record
