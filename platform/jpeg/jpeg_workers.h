// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The worker threads that decode parts of one picture at the same time.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads, one per processor core less the calling thread's, started once
// and joined on destruction. run() spreads `count` calls of one function over them and the
// calling thread, which takes its share, and returns when every call has returned. Several
// threads may call run() at once; their batches are served in turn.
//
// Thread-safe. The function runs on any of the threads; an exception it throws is caught
// there (never escapes a thread) and makes run() return false.
class JpegWorkers {
 public:
  // The process-wide pool, created on first use.
  static JpegWorkers& shared();

  explicit JpegWorkers(int workerCount);
  ~JpegWorkers();
  JpegWorkers(const JpegWorkers&) = delete;
  JpegWorkers& operator=(const JpegWorkers&) = delete;

  // Threads that run a batch: the workers and the caller.
  int concurrency() const { return static_cast<int>(threads_.size()) + 1; }

  // Calls fn(0) .. fn(count - 1); false when any call threw.
  bool run(int count, const std::function<void(int)>& fn);

 private:
  struct Batch;
  void workerLoop();
  // Runs the next call of `batch`; `lock` holds mutex_ before and after.
  void runOne(std::unique_lock<std::mutex>& lock, Batch* batch);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Batch*> queue_;  // batches with calls not yet started
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
