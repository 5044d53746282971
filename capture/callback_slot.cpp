// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frame callback slot: storing a callback pair for the streaming thread to read.
#include "capture/callback_slot.h"

#include <algorithm>

void TVideoSampleCallBackSlot::Store(const TVideoSampleCallBack& value) {
  auto it = std::find(values_.begin(), values_.end(), value);
  const TVideoSampleCallBack* entry = it != values_.end() ? &*it : &values_.emplace_back(value);
  current_.store(entry, std::memory_order_release);
}
