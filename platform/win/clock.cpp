// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The millisecond clock, its test override, and Sleep.
#include <chrono>
#include <thread>

#include "platform/win/windows.h"

namespace {
std::atomic<const std::atomic<DWORD>*> gClockOverride{nullptr};
}

DWORD timeGetTime() {
  // Acquire pairs with the release in ScopedTimeSource: the clock object is fully built.
  if (const std::atomic<DWORD>* c = gClockOverride.load(std::memory_order_acquire))
    return c->load(std::memory_order_relaxed);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<DWORD>(static_cast<std::uint64_t>(ms.count()));
}

ScopedTimeSource::ScopedTimeSource(const std::atomic<DWORD>* clock)
    : previous_(gClockOverride.exchange(clock, std::memory_order_acq_rel)) {}

ScopedTimeSource::~ScopedTimeSource() {
  gClockOverride.store(previous_, std::memory_order_release);
}

void Sleep(DWORD ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
