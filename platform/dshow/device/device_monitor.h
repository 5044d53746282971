// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The device monitor: one thread that watches every provider's list and tells the windows
// registered for capture devices, once per burst of changes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/win/device_change.h"

// Watches the providers' lists (DeviceProvider::watch, taken when it starts, and
// notifyDeviceListChanged) on a thread of its own and posts WM_DEVICECHANGE to the windows
// registered for `deviceClass`. A burst of events (the several nodes of one USB camera, a
// udev event after the inotify one) is one change: the notification goes when no event has
// come for kQuietMs, and at the latest kLongestMs after the burst's first event.
//
// Threads: start and stop on the user-interface thread (through RegisterDeviceNotification),
// listChanged from any thread; the watches live on the monitor's thread. Nothing escapes the
// thread: an error ends the watching with a warning.
class DeviceMonitor final : public DeviceChangeSource {
 public:
  static constexpr int kQuietMs = 250;
  static constexpr int kLongestMs = 750;

  explicit DeviceMonitor(const GUID& deviceClass) : deviceClass_(deviceClass) {}
  ~DeviceMonitor() override { stop(); }
  DeviceMonitor(const DeviceMonitor&) = delete;
  DeviceMonitor& operator=(const DeviceMonitor&) = delete;

  void start() override;
  void stop() override;
  // A change a provider reports itself. Any thread; nothing while the monitor is stopped.
  void listChanged();

 private:
  void run(std::vector<std::unique_ptr<DeviceWatch>> watches);

  const GUID deviceClass_;
  // Guards wakeFd_ against listChanged while start and stop open and close it.
  std::mutex mutex_;
  int wakeFd_ = -1;  // an eventfd: a stop, or a change reported by listChanged
  // Written before the wake-up's write, read after its read: the eventfd orders them;
  // atomic because listChanged may run on any thread.
  std::atomic<bool> stopping_{false};
  std::atomic<bool> changed_{false};
  std::thread thread_;
};

// The watches of every registered provider that has one (device_providers.cpp).
std::vector<std::unique_ptr<DeviceWatch>> watchCaptureDevices();

// The monitor of the video capture devices (AM_KSCATEGORY_CAPTURE), which the registration
// installs as that class's DeviceChangeSource.
std::shared_ptr<DeviceMonitor> captureDeviceMonitor();
