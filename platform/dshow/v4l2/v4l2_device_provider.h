// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2DeviceProvider: the V4L2 capture nodes of /dev as devices of the system enumerator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/v4l2/v4l2_hotplug.h"
#include "platform/dshow/v4l2/v4l2_kernel.h"

// One capture node found in /dev.
struct V4l2DeviceInfo {
  std::string path;  // "/dev/video0"
  std::string card;  // the friendly name
  std::string busInfo;
};

// The nodes /dev/videoN that capture video (single-planar, streaming), by N ascending.
// Nodes that cannot be opened (permissions, in the middle of going away) or that only output
// or carry metadata are left out without a word: the list shows what can be used.
std::vector<V4l2DeviceInfo> listV4l2CaptureDevices(const std::shared_ptr<V4l2Kernel>& kernel);

// Lists the V4L2 capture devices; each entry opens a V4l2DeviceSource. Its watch follows the
// nodes plugged in and out (v4l2_hotplug.h), in `hotplug`'s folders. The one over the system's
// kernel is registered by directShowRegisterClasses (register_classes.h). Thread-bound to the
// user-interface thread, as DeviceProvider is.
class V4l2DeviceProvider final : public DeviceProvider {
 public:
  explicit V4l2DeviceProvider(std::shared_ptr<V4l2Kernel> kernel, V4l2HotplugPaths hotplug = {})
      : kernel_(std::move(kernel)), hotplug_(std::move(hotplug)) {}
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override;
  std::unique_ptr<DeviceWatch> watch() override { return watchV4l2Devices(hotplug_); }

 private:
  std::shared_ptr<V4l2Kernel> kernel_;
  V4l2HotplugPaths hotplug_;
};
