// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The answer of one portal request, handed from the bus's delivery thread to the waiting one.
#include "platform/dshow/pipewire/portal_response.h"

std::optional<uint> PortalResponse::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  answered_.wait_for(lock, limit, [&] { return code_.has_value(); });
  return code_;
}

void PortalResponse::response(uint code, const QVariantMap&) {
  {
    std::lock_guard lock(mutex_);
    if (code_) return;  // the first answer counts
    code_ = code;
  }
  answered_.notify_all();
}
