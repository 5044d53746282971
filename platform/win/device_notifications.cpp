// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// RegisterDeviceNotification: windows registered per device interface class, and the watchers
// that run while a class has windows.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/device_change.h"

namespace {

// A window registered for a class. Its poster keeps a change the window's full queue refused
// until the queue has room; the change is dropped with the registration.
struct Registration {
  HWND window = nullptr;
  GUID deviceClass = GUID_NULL;
  NotificationPoster poster;
};

struct Watcher {
  std::shared_ptr<DeviceChangeSource> source;
  bool running = false;
};

// Two locks: `lifecycle` orders registrations with the starts and stops of watchers (a stop
// joins the watcher's thread, so it is never held by that thread); `table` guards the
// registrations, and a watcher's thread takes only this one, in postDeviceChange.
struct Notifications {
  // Watchers still running when the process ends are stopped while the table they post to
  // still exists.
  ~Notifications() {
    std::lock_guard lock(lifecycle);
    for (auto& [deviceClass, w] : watchers)
      if (w.running) w.source->stop();
  }

  std::mutex lifecycle;
  std::map<GUID, Watcher, GuidLess> watchers;  // under lifecycle
  std::mutex table;
  std::map<std::uintptr_t, Registration> registrations;  // under table
  std::uintptr_t next = 1;                               // under table
};

Notifications& notifications() {
  static Notifications n;
  return n;
}

// Whether a window is registered for the class. Caller holds `lifecycle`, not `table`.
bool hasWindows(Notifications& n, const GUID& deviceClass) {
  std::lock_guard lock(n.table);
  for (const auto& [key, r] : n.registrations)
    if (r.deviceClass == deviceClass) return true;
  return false;
}

// Starts or stops the class's watcher to match its registrations. Caller holds `lifecycle`.
void followRegistrations(Notifications& n, const GUID& deviceClass) {
  auto it = n.watchers.find(deviceClass);
  if (it == n.watchers.end() || !it->second.source) return;
  Watcher& w = it->second;
  const bool wanted = hasWindows(n, deviceClass);
  if (wanted == w.running) return;
  if (wanted)
    w.source->start();
  else
    w.source->stop();
  w.running = wanted;
}

}  // namespace

void installDeviceChangeSource(const GUID& deviceClass,
                               std::shared_ptr<DeviceChangeSource> source) {
  Notifications& n = notifications();
  std::lock_guard lock(n.lifecycle);
  Watcher& w = n.watchers[deviceClass];
  if (w.running) w.source->stop();
  w = Watcher{std::move(source), false};
  followRegistrations(n, deviceClass);
}

void postDeviceChange(const GUID& deviceClass) {
  Notifications& n = notifications();
  std::lock_guard lock(n.table);
  for (auto& [key, r] : n.registrations)
    if (r.deviceClass == deviceClass)
      r.poster.post(r.window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

HDEVNOTIFY RegisterDeviceNotificationW(HWND recipient, const void* filter, DWORD flags) {
  if (!recipient || !filter || flags != DEVICE_NOTIFY_WINDOW_HANDLE) return nullptr;
  const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  if (f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      f->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W))
    return nullptr;
  // GetClientRect answers FALSE for a handle that names no window.
  RECT unused;
  if (!GetClientRect(recipient, &unused)) return nullptr;
  Notifications& n = notifications();
  std::lock_guard lifecycle(n.lifecycle);
  std::uintptr_t key = 0;
  {
    std::lock_guard lock(n.table);
    key = n.next++;
    n.registrations.try_emplace(key, recipient, f->dbcc_classguid);
  }
  followRegistrations(n, f->dbcc_classguid);
  return reinterpret_cast<HDEVNOTIFY>(key);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  Notifications& n = notifications();
  std::lock_guard lifecycle(n.lifecycle);
  GUID deviceClass = GUID_NULL;
  {
    std::lock_guard lock(n.table);
    auto it = n.registrations.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == n.registrations.end()) return FALSE;
    deviceClass = it->second.deviceClass;
    n.registrations.erase(it);
  }
  followRegistrations(n, deviceClass);
  return TRUE;
}
