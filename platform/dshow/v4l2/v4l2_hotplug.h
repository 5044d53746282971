// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// How V4L2 devices plugged in and out show: udev's monitor where a udev daemon runs, inotify on
// the device folder where none does.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dshow/device/device_source.h"

// Where V4L2 nodes and udev are found; tests point them at folders of their own.
struct V4l2HotplugPaths {
  std::string deviceFolder = "/dev";
  // Present while a udev daemon runs (it is the daemon's control socket).
  std::string udevControl = "/run/udev/control";
};

// Whether `name` is that of a V4L2 video node ("video0"; not "v4l-subdev0" or "radio0").
bool isVideoNodeName(std::string_view name);

// The udev monitor of the subsystem video4linux: reports video nodes added and removed once
// udev has handled them (their permissions set). A burst of events larger than the socket's
// buffer loses events (ENOBUFS); that is reported as a change, and the monitor is made anew
// when its socket reports the error. Threads: as DeviceWatch.
class UdevWatch final : public DeviceWatch {
 public:
  // Null, with the reason in `error`, when libudev cannot make the monitor.
  static std::unique_ptr<UdevWatch> create(std::string* error);
  ~UdevWatch() override;
  UdevWatch(const UdevWatch&) = delete;
  UdevWatch& operator=(const UdevWatch&) = delete;

  int descriptor() const override;
  bool readEvents() override;
  bool recover() override;

 private:
  struct Monitor;
  // Null, with the reason in `error`, when libudev cannot make the monitor.
  static std::unique_ptr<Monitor> openMonitor(std::string* error);
  explicit UdevWatch(std::unique_ptr<Monitor> monitor);

  std::unique_ptr<Monitor> monitor_;
};

// The watch of the V4L2 nodes: a UdevWatch when `paths.udevControl` exists, else (or when
// libudev fails) a FolderWatch on `paths.deviceFolder` for video nodes; null, with a warning,
// when neither can be made.
std::unique_ptr<DeviceWatch> watchV4l2Devices(const V4l2HotplugPaths& paths);
