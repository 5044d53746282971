// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWireDeviceProvider: the PipeWire daemon's Video/Source nodes as devices of the system
// enumerator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"

// Lists the Video/Source nodes by their description, by node id ascending; each entry opens a
// PipeWireDeviceSource, and names the V4L2 node behind it (api.v4l2.path) as a shared one, so
// that the enumerator lists a camera V4L2 also offers once. Every listing connects anew and all
// its waits on the daemon end within kPipeWireWait of its start: with no daemon the list is
// empty at once, with one that stops answering it is empty or partial after about a second.
// Registered by directShowRegisterClasses (register_classes.h). Thread-bound to the user-interface
// thread, as DeviceProvider is.
class PipeWireDeviceProvider final : public DeviceProvider {
 public:
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override;
  // The devices and, in a sandbox, why the camera portal gave no access to them. Keeps no state:
  // listings on two threads at once each get their own cause.
  DeviceListing listing() override;
  // Nodes coming and going while the program runs, and the daemon itself coming and going
  // (PipeWireDeviceWatch); null when there is nothing to watch.
  std::unique_ptr<DeviceWatch> watch() override;
};
