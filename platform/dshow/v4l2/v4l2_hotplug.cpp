// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4L2 nodes plugged in and out: the udev monitor, and the choice between it and inotify.
#include "platform/dshow/v4l2/v4l2_hotplug.h"

#include <libudev.h>
#include <unistd.h>

#include <QtGlobal>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/dshow/device/folder_watch.h"

bool isVideoNodeName(std::string_view name) {
  constexpr std::string_view kPrefix = "video";
  if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) return false;
  for (char c : name.substr(kPrefix.size()))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::unique_ptr<UdevWatch> UdevWatch::create(std::string* error) {
  udev* context = udev_new();
  if (!context) {
    if (error) *error = std::string("udev_new: ") + std::strerror(errno);
    return nullptr;
  }
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  int r = monitor ? udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr)
                  : -errno;
  if (r >= 0) r = udev_monitor_enable_receiving(monitor);
  if (r < 0) {
    if (error) *error = std::string("udev monitor: ") + std::strerror(-r);
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevWatch>(new UdevWatch(context, monitor));
}

UdevWatch::~UdevWatch() {
  udev_monitor_unref(monitor_);
  udev_unref(context_);
}

int UdevWatch::descriptor() const {
  return udev_monitor_get_fd(monitor_);
}

bool UdevWatch::readEvents() {
  bool relevant = false;
  // The monitor's socket does not block: null once every waiting event is read.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(device);
    const char* name = udev_device_get_sysname(device);
    const std::string_view act = action ? action : "";
    if ((act == "add" || act == "remove") && name && isVideoNodeName(name)) relevant = true;
    udev_device_unref(device);
  }
  return relevant;
}

std::unique_ptr<DeviceWatch> watchV4l2Devices(const V4l2HotplugPaths& paths) {
  std::string error;
  if (::access(paths.udevControl.c_str(), F_OK) == 0) {
    if (auto watch = UdevWatch::create(&error)) return watch;
    qWarning("Tarnelo: %s; watching %s instead", error.c_str(), paths.deviceFolder.c_str());
  }
  if (auto watch = FolderWatch::create(paths.deviceFolder, isVideoNodeName, &error)) return watch;
  qWarning("Tarnelo: cameras plugged in or out are not noticed: %s", error.c_str());
  return nullptr;
}
