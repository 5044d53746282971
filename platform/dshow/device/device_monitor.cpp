// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The device monitor's thread: poll the watches, gather a burst, post one notification.
#include "platform/dshow/device/device_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/dshow_types.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wakes the monitor's poll; several signals before one read merge into a single wake-up.
void signal(int fd) {
  const std::uint64_t one = 1;
  // A full counter (never reached) still leaves the descriptor readable.
  [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

void DeviceMonitor::start() {
  // Collected before the lock, so that no provider code runs under mutex_: a watch() calling
  // listChanged would deadlock there. If the thread already runs, these watches are released
  // unused.
  std::vector<std::unique_ptr<DeviceWatch>> watches = watchCaptureDevices();
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    qCWarning(lcDevice, "no device monitor: eventfd: %s", std::strerror(errno));
    return;
  }
  // A stop leaves stopping_ true, which would end a restarted thread at its first wake-up.
  stopping_.store(false, std::memory_order_relaxed);
  changed_.store(false, std::memory_order_relaxed);
  thread_ = std::thread([this, w = std::move(watches)]() mutable { run(std::move(w)); });
}

void DeviceMonitor::stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_relaxed);
    signal(wakeFd_);
    thread = std::move(thread_);
  }
  // Joined outside the lock, so listChanged is not held up meanwhile, and before the close,
  // because the thread polls wakeFd_ until it ends.
  thread.join();
  std::lock_guard lock(mutex_);
  ::close(wakeFd_);
  wakeFd_ = -1;
}

void DeviceMonitor::listChanged() {
  std::lock_guard lock(mutex_);
  if (wakeFd_ < 0) return;
  // Flag first, then signal: the other way round the thread could consume the wake-up and find
  // nothing changed.
  changed_.store(true, std::memory_order_relaxed);
  signal(wakeFd_);
}

void DeviceMonitor::run(std::vector<std::unique_ptr<DeviceWatch>> watches) {
  try {
    bool gathering = false;   // a burst of events is being gathered
    Clock::time_point first;  // its first event
    Clock::time_point deadline;
    for (;;) {
      std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
      // Rebuilt on each pass, since recover() may change a descriptor. A dropped watch keeps its
      // slot as -1, which poll ignores, so fds[i + 1] stays matched to watches[i].
      for (const auto& w : watches)
        fds.push_back({w ? w->descriptor() : -1, POLLIN, 0});
      int timeout = -1;
      if (gathering) {
        // Rounded up: 0.4 ms left gives 1, where rounding down would give 0 and spin until the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
      }
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        qCWarning(lcDevice, "the device monitor stops: poll: %s", std::strerror(errno));
        return;
      }
      bool seen = false;
      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
        // A stop wins over a pending burst, which then ends without a notification.
        if (stopping_.load(std::memory_order_relaxed)) return;
        seen = changed_.exchange(false, std::memory_order_relaxed);
      }
      for (std::size_t i = 0; i < watches.size(); ++i) {
        const short revents = fds[i + 1].revents;
        // readEvents() stands before `seen` so that it runs even when a change is already known;
        // unread events would wake poll again at once.
        if (revents & POLLIN) seen = watches[i]->readEvents() || seen;
        // An error (a netlink socket's overrun) lost events: the watch recovers and the loss
        // counts as a change. A watch that cannot recover, or whose descriptor is gone, is
        // dropped rather than polled in a busy loop.
        if ((revents & POLLERR) && !(revents & (POLLHUP | POLLNVAL)) && watches[i]->recover()) {
          seen = true;
        } else if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
          qCWarning(lcDevice, "a device watch stops after an error on its descriptor");
          watches[i].reset();
        }
      }
      const Clock::time_point now = Clock::now();
      if (seen) {
        if (!gathering) first = now;
        gathering = true;
        // Events at 0, 200, 400 and 600 ms set the deadline to 250, 450, 650 and then 750, not
        // 850, so a steady stream cannot postpone the notification without end.
        deadline = std::min(now + std::chrono::milliseconds(kQuietMs),
                            first + std::chrono::milliseconds(kLongestMs));
      }
      if (gathering && now >= deadline) {
        gathering = false;
        postDeviceChange(deviceClass_);
      }
    }
  } catch (const std::exception& e) {
    // An exception leaving the thread's function would call std::terminate.
    qCWarning(lcDevice, "the device monitor stops: %s", e.what());
  } catch (...) {
    qCWarning(lcDevice, "the device monitor stops after an unknown error");
  }
}

std::shared_ptr<DeviceMonitor> captureDeviceMonitor() {
  // Built on first use but not started, so a change reported before start() finds wakeFd_ at -1
  // and is ignored.
  static const auto monitor = std::make_shared<DeviceMonitor>(AM_KSCATEGORY_CAPTURE);
  return monitor;
}

void notifyDeviceListChanged() {
  captureDeviceMonitor()->listChanged();
}
