// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4L2 nodes plugged in and out: the udev monitor, and the choice between it and inotify.
#include "platform/dshow/v4l2/v4l2_hotplug.h"

#include <libudev.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/device/folder_watch.h"

bool isVideoNodeName(std::string_view name) {
  constexpr std::string_view kPrefix = "video";
  if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) return false;
  for (char c : name.substr(kPrefix.size()))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

namespace {

struct UdevUnref {
  void operator()(udev* context) const { udev_unref(context); }
};
struct MonitorUnref {
  void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};

}  // namespace

// libudev's context and its monitor of video4linux, receiving.
struct UdevWatch::Monitor {
  std::unique_ptr<udev, UdevUnref> context;
  std::unique_ptr<udev_monitor, MonitorUnref> monitor;  // released before its context
};

std::unique_ptr<UdevWatch::Monitor> UdevWatch::openMonitor(std::string* error) {
  auto made = std::make_unique<Monitor>();
  made->context.reset(udev_new());
  if (!made->context) {
    if (error) *error = std::string("udev_new: ") + std::strerror(errno);
    return nullptr;
  }
  made->monitor.reset(udev_monitor_new_from_netlink(made->context.get(), "udev"));
  udev_monitor* monitor = made->monitor.get();
  int r = monitor ? udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr)
                  : -errno;
  if (r >= 0) r = udev_monitor_enable_receiving(monitor);
  if (r < 0) {
    if (error) *error = std::string("udev monitor: ") + std::strerror(-r);
    return nullptr;
  }
  return made;
}

std::unique_ptr<UdevWatch> UdevWatch::create(std::string* error) {
  std::unique_ptr<Monitor> monitor = openMonitor(error);
  if (!monitor) return nullptr;
  return std::unique_ptr<UdevWatch>(new UdevWatch(std::move(monitor)));
}

UdevWatch::UdevWatch(std::unique_ptr<Monitor> monitor) : monitor_(std::move(monitor)) {}

UdevWatch::~UdevWatch() = default;

int UdevWatch::descriptor() const {
  return udev_monitor_get_fd(monitor_->monitor.get());
}

bool UdevWatch::readEvents() {
  bool relevant = false;
  // The monitor's socket does not block: null once every waiting event is read (EAGAIN), or
  // when the socket overran (ENOBUFS, once; the events after it are still there to read).
  for (;;) {
    errno = 0;
    udev_device* device = udev_monitor_receive_device(monitor_->monitor.get());
    if (!device) {
      if (errno != ENOBUFS) break;
      relevant = true;  // events were lost: any of them may have been a camera
      continue;
    }
    const char* action = udev_device_get_action(device);
    const char* name = udev_device_get_sysname(device);
    const std::string_view act = action ? action : "";
    if ((act == "add" || act == "remove") && name && isVideoNodeName(name)) relevant = true;
    udev_device_unref(device);
  }
  return relevant;
}

bool UdevWatch::recover() {
  // A new monitor, with a socket of its own: whatever the old one still held is lost, and the
  // caller reports a change for it.
  std::string error;
  std::unique_ptr<Monitor> fresh = openMonitor(&error);
  if (!fresh) {
    qCWarning(lcDevice, "cameras plugged in or out are no longer noticed: %s", error.c_str());
    return false;
  }
  monitor_ = std::move(fresh);
  return true;
}

std::unique_ptr<DeviceWatch> watchV4l2Devices(const V4l2HotplugPaths& paths) {
  std::string error;
  if (::access(paths.udevControl.c_str(), F_OK) == 0) {
    if (auto watch = UdevWatch::create(&error)) return watch;
    qCWarning(lcDevice, "%s; watching %s instead", error.c_str(), paths.deviceFolder.c_str());
  }
  if (auto watch = FolderWatch::create(paths.deviceFolder, isVideoNodeName, &error)) return watch;
  qCWarning(lcDevice, "cameras plugged in or out are not noticed: %s", error.c_str());
  return nullptr;
}
