// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage::SlotReader: the user-interface thread's mark on the ring slot it reads.
#pragma once

#include "frames/video_image.h"

// Marks a slot as read by the user-interface thread for the guard's lifetime. The first
// guard marks the newest slot: it stores the mark, then checks that the slot is still the
// newest, so the streaming thread, which stores a new index before it reads the mark, either
// sees the mark or has published a newer slot (and the loop marks that one). Inner guards,
// within a frame message, keep the outer guard's slot, so the event's DataPtr and the decoded
// picture are the same frame.
class TVideoImage::SlotReader {
 public:
  explicit SlotReader(TVideoImage& image) : image_(image) {
    if (image_.uiSlotDepth_++ > 0) {
      slot_ = image_.fUiSlot.load(std::memory_order_relaxed);
      return;
    }
    std::int32_t newest;
    do {
      newest = image_.fImagePtrIndex.load(std::memory_order_seq_cst);
      image_.fUiSlot.store(newest, std::memory_order_seq_cst);
    } while (image_.fImagePtrIndex.load(std::memory_order_seq_cst) != newest);
    slot_ = newest;
  }
  ~SlotReader() {
    // Release: everything read from the slot happens before the streaming thread reuses it.
    if (--image_.uiSlotDepth_ == 0) image_.fUiSlot.store(-1, std::memory_order_release);
  }
  SlotReader(const SlotReader&) = delete;
  SlotReader& operator=(const SlotReader&) = delete;
  int slot() const { return slot_; }

 private:
  TVideoImage& image_;
  int slot_ = 0;
};
