// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TMemoryStream over one growable buffer.
#include "platform/vcl/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

// Keeps the stream's bytes in one heap buffer that is replaced by a larger one when needed and
// kept when the stream shrinks. Reads and writes share one position, and written_ marks where
// stored bytes end and zeros not yet stored begin; FillZeros advances it before bytes beyond it
// are read or skipped over. written_ stays within size_ and size_ within capacity_, but the
// position may lie past the end.
TMemoryStream::TMemoryStream() = default;
TMemoryStream::~TMemoryStream() = default;

void TMemoryStream::Clear() {
  size_ = 0;
  position_ = 0;
  written_ = 0;
}

void TMemoryStream::FillZeros(std::int64_t to) const {
  if (to <= written_) return;
  std::memset(data_.get() + written_, 0, static_cast<std::size_t>(to - written_));
  written_ = to;
}

void TMemoryStream::Reserve(std::int64_t capacity) {
  if (capacity <= capacity_) return;
  // Grow by half again at least, so that a stream written piece by piece copies little.
  const std::int64_t grown = std::max(capacity, capacity_ + capacity_ / 2);
  // With 100 bytes allocated, a request for 101 allocates 150 and one for 200 allocates 200.
  std::unique_ptr<std::uint8_t[]> data;
  try {
    if (grown > static_cast<std::int64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    data = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(grown));
  } catch (const std::bad_alloc&) {
    throw Exception("Out of memory while expanding memory stream to " + std::to_string(capacity) +
                    " bytes");
  }
  if (written_ > 0) std::memcpy(data.get(), data_.get(), static_cast<std::size_t>(written_));
  data_ = std::move(data);
  capacity_ = grown;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw Exception("Invalid memory stream size " + std::to_string(size));
  // Comes before any field changes, so a failed allocation leaves the stream as it was.
  Reserve(size);
  // Bytes cut off must not reappear: 10 written bytes shrunk to 4 and grown back to 10 read as
  // zeros from byte 4 on.
  written_ = std::min(written_, size);
  size_ = size;
  position_ = std::min(position_, size_);
}

void TMemoryStream::SetPosition(std::int64_t position) {
  if (position < 0) throw Exception("Invalid memory stream position " + std::to_string(position));
  position_ = position;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t end = position_ + count;
  if (end > size_) {
    Reserve(end);
    size_ = end;
  }
  FillZeros(position_);  // the zeros before the written bytes, also a gap past the old end
  std::memcpy(data_.get() + position_, buffer, static_cast<std::size_t>(count));
  written_ = std::max(written_, end);
  position_ = end;
  return count;
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, size_ - position_));
  FillZeros(position_ + n);
  std::memcpy(buffer, data_.get() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}
