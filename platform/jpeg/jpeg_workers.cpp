// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
#include "platform/jpeg/jpeg_workers.h"

#include <algorithm>

// Runs batches of indexed calls on a fixed set of threads, with the submitting thread helping. run
// keeps its Batch on its own stack and queues a pointer to it; workers and caller take indices
// through runOne, and the batch leaves the queue once its last index is taken. mutex_ guards the
// queue and the batch counters, and is released while the user's function runs.
struct JpegWorkers::Batch {
  const std::function<void(int)>* fn = nullptr;
  int count = 0;
  int next = 0;      // first call not yet started
  int finished = 0;  // calls returned
  bool failed = false;
  std::condition_variable done;
};

JpegWorkers& JpegWorkers::shared() {
  // hardware_concurrency may return 0; the max then gives zero workers, and run makes every call
  // on the calling thread.
  static JpegWorkers workers(std::max(1, static_cast<int>(std::thread::hardware_concurrency())) -
                             1);
  return workers;
}

JpegWorkers::JpegWorkers(int workerCount) {
  threads_.reserve(std::size_t(std::max(0, workerCount)));
  for (int i = 0; i < workerCount; ++i)
    threads_.emplace_back([this] { workerLoop(); });
}

JpegWorkers::~JpegWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_)
    t.join();
}

void JpegWorkers::runOne(std::unique_lock<std::mutex>& lock, Batch* batch) {
  const int index = batch->next++;
  // Searched for, not popped from the front, because a caller works on its own batch wherever it
  // stands in the queue.
  if (batch->next == batch->count) queue_.erase(std::find(queue_.begin(), queue_.end(), batch));
  lock.unlock();
  bool threw = false;
  try {
    (*batch->fn)(index);
  } catch (...) {
    threw = true;
  }
  lock.lock();
  batch->failed = batch->failed || threw;
  if (++batch->finished == batch->count) batch->done.notify_all();
}

void JpegWorkers::workerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to run
    runOne(lock, queue_.front());
  }
}

bool JpegWorkers::run(int count, const std::function<void(int)>& fn) {
  if (count <= 0) return true;
  Batch batch;
  batch.fn = &fn;
  batch.count = count;
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.push_back(&batch);
  if (count > 1) wake_.notify_all();
  while (batch.next < batch.count)
    runOne(lock, &batch);
  // Workers may still be inside calls they took, and they use this stack-held batch until finished
  // reaches count.
  batch.done.wait(lock, [&] { return batch.finished == batch.count; });
  return !batch.failed;
}
