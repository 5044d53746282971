// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recording's file: FFmpeg writes into it through a byte sink of ours, which keeps the
// first write error's cause and how many bytes the file holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "record/av_holders.h"

namespace record {

class FileExistsError : public RecordError {
 public:
  using RecordError::RecordError;
};

// Threads: made on any thread; written by the recorder's worker only. bytes() may be read from
// any thread.
class FileSink {
 public:
  enum class Create { kExclusive, kReplace };
  // Creates the file; throws RecordError with the path and the system's message when it
  // cannot, FileExistsError when kExclusive finds it there.
  FileSink(const std::filesystem::path& path, Create how);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  AVIOContext* io() const { return io_.get(); }
  // The file's size so far.
  std::int64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
  // Why the first write failed ("No space left on device"), empty while none did.
  const std::string& failure() const { return failure_; }
  // Hands what FFmpeg buffered to the system, and once a second also to the disk, so that a
  // power loss keeps all but about the last second. A failure shows in failure().
  void flush(std::int64_t nowMicroseconds);
  // Hands everything to the disk now.
  void sync();

 private:
  static int writeBytes(void* opaque, std::uint8_t* data, int size);
  static std::int64_t seekTo(void* opaque, std::int64_t offset, int whence);

  int fd_ = -1;
  std::filesystem::path path_;
  IoContextPtr io_;
  std::int64_t position_ = 0;
  std::atomic<std::int64_t> bytes_{0};
  std::string failure_;
  std::int64_t lastSync_ = 0;
};

// The system's message for errno value `error`.
std::string systemMessage(int error);

}  // namespace record
