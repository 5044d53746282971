// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A hidden window registered for device notifications that counts the WM_DEVICECHANGE it gets.
#pragma once

#include "platform/win/windows.h"
#include "tests/support/qt_wait.h"

class DeviceChangeRecorder {
 public:
  explicit DeviceChangeRecorder(const GUID& deviceClass) {
    window_ = AllocateHWnd([this](TMessage& m) {
      if (m.Msg == WM_DEVICECHANGE && m.WParam == DBT_DEVNODES_CHANGED && m.LParam == 0) ++count_;
    });
    DEV_BROADCAST_DEVICEINTERFACE_W filter;
    filter.dbcc_classguid = deviceClass;
    registration_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  ~DeviceChangeRecorder() {
    UnregisterDeviceNotification(registration_);
    DeallocateHWnd(window_);
  }
  DeviceChangeRecorder(const DeviceChangeRecorder&) = delete;
  DeviceChangeRecorder& operator=(const DeviceChangeRecorder&) = delete;

  bool registered() const { return registration_ != nullptr; }
  int count() const { return count_; }

  // The notifications that came for one change: waits for the first (5 s at most), then goes
  // on listening for `settleMs`, so that a second one for the same change would be counted.
  // Starts counting afresh.
  int countOneChange(int settleMs = 1500) {
    processEventsUntil([&] { return count_ > 0; });
    return countFor(settleMs);
  }

  // Listens for `ms` and returns what came (before too); starts counting afresh.
  int countFor(int ms) {
    processEventsUntil([] { return false; }, ms);
    const int n = count_;
    count_ = 0;
    return n;
  }

 private:
  HWND window_ = nullptr;
  HDEVNOTIFY registration_ = nullptr;
  int count_ = 0;
};
