// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recording's file behind FFmpeg's byte sink.
#include "record/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace record {
namespace {

// Backs an AVIOContext with a file descriptor: FFmpeg fills the buffer and calls writeBytes and
// seekTo, which reach the sink through the opaque pointer and keep position_ in step with the
// descriptor. Errors go back to FFmpeg as codes, while failure_ keeps the first write or sync
// error as text. Destruction does not empty the buffer, so flush() or sync() has to come last.
constexpr int kBufferSize = 256 * 1024;
constexpr std::int64_t kSyncInterval = 1'000'000;  // microseconds

}  // namespace

std::string systemMessage(int error) {
  char text[256] = {};
  return strerror_r(error, text, sizeof text);
}

FileSink::FileSink(const std::filesystem::path& path, Create how) : path_(path) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == Create::kExclusive ? O_EXCL : O_TRUNC);
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) {
    const std::string cause = path.string() + ": " + systemMessage(errno);
    if (errno == EEXIST) throw FileExistsError(cause);
    throw RecordError(cause);
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  if (buffer)
    io_.reset(avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, writeBytes, seekTo));
  if (!io_) {
    // A throwing constructor gets no destructor call, so both are released here; av_free accepts
    // null.
    av_free(buffer);
    ::close(fd_);
    throw RecordError(path.string() + ": no memory for the file's buffer");
  }
}

FileSink::~FileSink() {
  io_.reset();
  if (fd_ >= 0) ::close(fd_);
}

int FileSink::writeBytes(void* opaque, std::uint8_t* data, int size) {
  auto* self = static_cast<FileSink*>(opaque);
  int left = size;
  while (left > 0) {
    const ssize_t n = ::write(self->fd_, data, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk, so the loop cannot spin on it.
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      if (self->failure_.empty()) self->failure_ = systemMessage(error);
      return AVERROR(error);
    }
    data += n;
    left -= static_cast<int>(n);
    self->position_ += n;
  }
  // Rewriting earlier bytes must not shrink the size: after 5000 bytes, writing 8 at offset 40
  // leaves position_ at 48 and bytes_ at 5000.
  if (self->position_ > self->bytes_.load(std::memory_order_relaxed))
    self->bytes_.store(self->position_, std::memory_order_relaxed);
  return size;
}

std::int64_t FileSink::seekTo(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<FileSink*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(self->fd_, &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  // AVSEEK_FORCE is FFmpeg's own flag, which lseek would not understand.
  const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  if (at < 0) return AVERROR(errno);
  self->position_ = at;
  return at;
}

void FileSink::flush(std::int64_t nowMicroseconds) {
  avio_flush(io_.get());
  // After a sync at 5,000,000, a flush at 5,900,000 stops at the system and one at 6,000,000 syncs
  // again.
  if (nowMicroseconds - lastSync_ >= kSyncInterval) {
    lastSync_ = nowMicroseconds;
    sync();
  }
}

void FileSink::sync() {
  avio_flush(io_.get());
  // EINVAL: a file that cannot be synchronised (a pipe), which is no failure.
  if (::fdatasync(fd_) != 0 && errno != EINVAL && failure_.empty()) failure_ = systemMessage(errno);
}

}  // namespace record
