// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recording's queue and worker.
#include "record/recorder.h"

#include <chrono>

#include "record/movie_writer.h"

namespace record {

// Copies frames into the queue on the caller's thread and writes them on a worker, started last,
// once the sink exists. The worker makes the MovieWriter from the first frame, gives each slot
// back after use and stops when the queue is closed and empty, the format changes or writing
// fails. The outcome is published through end_, which also makes push() ignore later frames.
Recorder::Recorder(const std::filesystem::path& file, Options options)
    : file_(file),
      container_(containerFor(file)),
      options_(std::move(options)),
      queue_(options_.queueFrames) {
  if (!container_) throw RecordError(file.string() + ": a recording is a .mkv or .mp4 file");
  sink_ = std::make_unique<FileSink>(file, options_.create);
  av_log_set_level(AV_LOG_ERROR);  // FFmpeg's notes on stderr are not the user's business
  worker_ = std::thread([this] { run(); });
}

Recorder::~Recorder() {
  // The worker uses the members, so it must end before they are destroyed; closing the queue wakes
  // it if it is waiting in pop().
  finish();
  worker_.join();
}

void Recorder::push(const FrameView& frame) noexcept {
  // Frames that come after the end are ignored without being counted as dropped.
  if (finishing_.load(std::memory_order_relaxed) || end() != RecordingEnd::kRunning) return;
  if (!queue_.push(frame)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

void Recorder::finish() noexcept {
  finishing_.store(true, std::memory_order_relaxed);
  queue_.close();
}

bool Recorder::waitEnded(int milliseconds) {
  std::unique_lock lock(endedMutex_);
  return ended_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [&] { return end() != RecordingEnd::kRunning; });
}

void Recorder::run() noexcept {
  try {
    write();
  } catch (const RecordError& e) {
    // Set before endWith(), whose release store lets a thread that sees kFailed through end() read
    // the text without a lock.
    failure_ = e.what();
    endWith(RecordingEnd::kFailed);
  } catch (const std::exception& e) {
    failure_ = e.what();
    endWith(RecordingEnd::kFailed);
  }
  // Frames still queued after an early end are given back unwritten.
  queue_.close();
  while (auto index = queue_.pop())
    queue_.release(*index);
}

void Recorder::write() {
  std::unique_ptr<MovieWriter> writer;
  FrameFormat format;
  std::int64_t first = 0;
  while (auto index = queue_.pop()) {
    QueuedFrame& frame = queue_.slot(*index);
    // The fallback replaces the whole format, its fourCC included, not just the missing size.
    const FrameFormat frameFormat = frame.format.width > 0 ? frame.format : options_.fallbackFormat;
    if (!writer) {
      format = frameFormat;
      first = frame.captureTime;
      writer = std::make_unique<MovieWriter>(*sink_, container_, format);
    } else if (!(frameFormat == format)) {
      // The frame in the new format is given back unwritten and enters neither counter.
      queue_.release(*index);
      writer->finish();
      bytes_.store(sink_->bytes(), std::memory_order_relaxed);
      endWith(RecordingEnd::kFormatChanged);
      return;
    }
    // Times count from the first frame: captures at 5000000 and 5033333 become 0 and 33333.
    const std::int64_t time = frame.captureTime - first;
    const bool kept = writer->write(frame.bytes, time);
    queue_.release(*index);
    bytes_.store(sink_->bytes(), std::memory_order_relaxed);
    if (kept) {
      written_.fetch_add(1, std::memory_order_relaxed);
      recorded_.store(time, std::memory_order_relaxed);
    } else {
      dropped_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (writer) {
    writer->finish();
    bytes_.store(sink_->bytes(), std::memory_order_relaxed);
  } else {
    // Ended before the first frame: no file is better than an empty one, which no player opens.
    sink_.reset();
    // A failed removal is passed over, and the recording still ends as kFinished.
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  endWith(RecordingEnd::kFinished);
}

void Recorder::endWith(RecordingEnd end) {
  {
    // Without the lock, waitEnded() could test the old value, miss the notification and sleep
    // until its timeout.
    std::lock_guard lock(endedMutex_);
    end_.store(end, std::memory_order_release);
  }
  ended_.notify_all();
  if (options_.onEnded) options_.onEnded();
}

}  // namespace record
