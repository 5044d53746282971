// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frame callback slot that the user-interface thread writes while the streaming thread reads.
#pragma once

#include <atomic>
#include <deque>

#include "capture/capture_types.h"
#include "platform/export.h"

// Holds one TVideoSampleCallBack so that a reader always gets a pair that was stored as a whole:
// never the code of one callback with the object of another.
//
// Threading: Store runs on the user-interface thread (never on two threads at once); Load runs on
// any thread, concurrently with Store, and takes no lock and allocates nothing.
//
// Every value ever stored is kept in `values_`, a deque that only grows (push_back never moves
// its elements) and reuses an equal entry, so it holds one entry per distinct callback. An entry
// is written once, before it is published through `current_` with release ordering; a reader
// loads `current_` with acquire ordering, which makes the entry's contents visible to it, and the
// entry stays valid and unchanged for the life of the slot.
class TARNELO_EXPORT TVideoSampleCallBackSlot {
 public:
  TVideoSampleCallBackSlot() = default;
  TVideoSampleCallBackSlot(const TVideoSampleCallBackSlot&) = delete;
  TVideoSampleCallBackSlot& operator=(const TVideoSampleCallBackSlot&) = delete;

  void Store(const TVideoSampleCallBack& value);
  TVideoSampleCallBack Load() const {
    const TVideoSampleCallBack* p = current_.load(std::memory_order_acquire);
    return p ? *p : TVideoSampleCallBack{};
  }

 private:
  std::deque<TVideoSampleCallBack> values_;  // touched only by Store
  std::atomic<const TVideoSampleCallBack*> current_{nullptr};
};
