// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Where WM_DEVICECHANGE comes from: the watcher of a device interface class, installed by the
// layer that knows the devices, and the call it makes for each change.
#pragma once

#include <memory>

#include "platform/win/windows.h"

// Watches the devices of one interface class. Runs only while at least one window is
// registered for that class: start() when the first registers, stop() when the last goes.
//
// Threads: start() and stop() are called in turn, never at the same time, on the thread that
// registers or unregisters (the user-interface thread). Between them the source may call
// postDeviceChange from any thread; stop() returns only when no such call is running or can
// start any more.
class DeviceChangeSource {
 public:
  virtual ~DeviceChangeSource() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

// Makes `source` the watcher of `deviceClass` for the rest of the process (or until replaced;
// replacing stops the previous one if it runs and starts the new one when windows are
// registered). Null removes it.
void installDeviceChangeSource(const GUID& deviceClass, std::shared_ptr<DeviceChangeSource> source);

// Posts WM_DEVICECHANGE (DBT_DEVNODES_CHANGED) to every window registered for `deviceClass`.
// Any thread.
void postDeviceChange(const GUID& deviceClass);
