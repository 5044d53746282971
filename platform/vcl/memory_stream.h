// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TMemoryStream: a growable block of memory read and written at a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/export.h"
#include "platform/vcl/system.h"

// Thread-bound. Clear and shrinking keep the allocation, so that a stream refilled frame
// after frame with data of the same size allocates once. The zeros that growing adds are
// written to memory only when something could read them: a stream sized and then written
// whole (a frame) costs one copy, not a fill and a copy.
class TARNELO_EXPORT TMemoryStream : public TObject {
 public:
  TMemoryStream();
  ~TMemoryStream() override;

  // Empties the stream: size and position 0.
  void Clear();
  std::int64_t Size() const { return size_; }
  // Grows (new bytes are zero) or shrinks the stream; the position moves back to the end
  // if it lay beyond it. A negative size, or one that cannot be allocated, raises an
  // Exception and changes nothing.
  void SetSize(std::int64_t size);
  std::int64_t Position() const { return position_; }
  // Any position from 0 on; past the end, a write fills the gap with zeros.
  void SetPosition(std::int64_t position);

  // Writes `count` bytes at the position, growing the stream as needed, and advances the
  // position; returns `count` (0 for a count of 0 or less).
  std::int32_t Write(const void* buffer, std::int32_t count);
  // Reads up to `count` bytes from the position and advances it; returns how many.
  std::int32_t Read(void* buffer, std::int32_t count);

  // The stream's bytes (Size() of them); null while nothing was ever allocated.
  void* Memory() {
    FillZeros(size_);
    return data_.get();
  }
  const void* Memory() const {
    FillZeros(size_);
    return data_.get();
  }

 private:
  void Reserve(std::int64_t capacity);
  // Writes the zeros that bytes `written_` to `to` stand for.
  void FillZeros(std::int64_t to) const;

  std::unique_ptr<std::uint8_t[]> data_;
  std::int64_t capacity_ = 0;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  // Bytes 0 to written_ hold the stream's data; the bytes from there to size_ read as zeros
  // but are not written yet.
  mutable std::int64_t written_ = 0;
};
