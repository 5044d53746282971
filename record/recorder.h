// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A recording: frames taken from the camera's streaming thread into a bounded queue and
// written into a file by a worker thread of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "record/file_sink.h"
#include "record/frame_queue.h"
#include "record/recorded_frame.h"

namespace record {

// How a recording ended.
enum class RecordingEnd {
  kRunning,        // it has not
  kFinished,       // finish() was asked for
  kFormatChanged,  // the camera sent another format or size
  kFailed,         // the file could not be written: failure() says why
};

// Threads: made and destroyed on one thread (the user-interface thread). push runs on one
// other thread, the camera's streaming thread, and never waits for the worker: a frame that
// finds the queue full is dropped and counted. finish may be called from either. The counters and
// state may be read from any thread. The worker writes the file; finish() returns at once, and the
// worker ends after it has written the frames queued before. The destructor waits for the worker.
class Recorder {
 public:
  struct Options {
    FileSink::Create create = FileSink::Create::kExclusive;
    // Frames the queue holds: half a second at 30 frames per second.
    std::size_t queueFrames = 15;
    // The format of frames whose source did not say theirs (a width of 0).
    FrameFormat fallbackFormat;
    // Called on the worker thread once the recording has ended, for whatever reason.
    std::function<void()> onEnded;
  };

  // Creates the file and starts the worker. Throws RecordError with the cause when the file's
  // ending names no container this recorder writes (".mkv", ".mp4") or it cannot be created
  // (FileExistsError when it exists and Options::create is kExclusive).
  Recorder(const std::filesystem::path& file, Options options);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Streaming thread: queues a copy of the frame, or drops and counts it.
  void push(const FrameView& frame) noexcept;
  // Ends the recording after the frames queued so far; returns at once. A recording that ends
  // before its first frame leaves no file.
  void finish() noexcept;
  // Waits up to `milliseconds` for the recording to end; whether it has.
  bool waitEnded(int milliseconds);

  const std::filesystem::path& file() const { return file_; }
  RecordingEnd end() const { return end_.load(std::memory_order_acquire); }
  // Why the recording failed; read it once end() says kFailed.
  const std::string& failure() const { return failure_; }
  std::uint64_t framesWritten() const { return written_.load(std::memory_order_relaxed); }
  // Frames the queue had no room for, and frames left out as unreadable.
  std::uint64_t framesDropped() const { return dropped_.load(std::memory_order_relaxed); }
  // The file's size so far, in bytes.
  std::int64_t bytesWritten() const { return bytes_.load(std::memory_order_relaxed); }
  // The time recorded: the last frame written, in microseconds after the first.
  std::int64_t recordedTime() const { return recorded_.load(std::memory_order_relaxed); }

 private:
  void run() noexcept;
  void write();
  void endWith(RecordingEnd end);

  std::filesystem::path file_;
  const char* container_;
  Options options_;
  std::unique_ptr<FileSink> sink_;
  FrameQueue queue_;
  std::atomic<bool> finishing_{false};
  std::atomic<RecordingEnd> end_{RecordingEnd::kRunning};
  std::string failure_;  // written by the worker before end_ is released
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::int64_t> recorded_{0};
  std::atomic<std::int64_t> bytes_{0};
  std::mutex endedMutex_;
  std::condition_variable ended_;
  std::thread worker_;
};

}  // namespace record
