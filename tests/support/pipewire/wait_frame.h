// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// waitFrame with a watchdog, for tests of sources that stream from a daemon: interrupted after
// five seconds so that a frame or a loss that never comes fails the test (kInterrupted) instead
// of holding it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/device/device_source.h"

// `capacity`: the sample's size the source is told, the whole vector unless a test keeps bytes
// after it to see that nothing is written there.
inline FrameResult waitFrameWithin(DeviceSource& source, std::vector<BYTE>& sample,
                                   std::size_t capacity = std::size_t(-1)) {
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(5), [&] { return returned; })) source.interrupt();
  });
  const FrameResult r = source.waitFrame(sample.data(), std::min(capacity, sample.size()));
  {
    std::lock_guard lock(mutex);
    returned = true;
  }
  done.notify_one();
  watchdog.join();
  return r;
}
