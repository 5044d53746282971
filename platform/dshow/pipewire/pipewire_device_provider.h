// PipeWireDeviceProvider: the PipeWire daemon's Video/Source nodes as devices of the system
// enumerator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"

// Lists the Video/Source nodes by their description, by node id ascending; each entry opens a
// PipeWireDeviceSource, and names the V4L2 node behind it (api.v4l2.path) as a shared one, so
// that the enumerator lists a camera V4L2 also offers once. Every listing connects anew and waits
// at most about a second: with no daemon, or one that does not answer, the list is empty.
// Registered by directShowRegisterClasses (register_classes.h). Thread-bound to the user-interface
// thread, as DeviceProvider is.
class PipeWireDeviceProvider final : public DeviceProvider {
 public:
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override;
  // Nodes coming and going while the program runs (PipeWireDeviceWatch); null when no daemon
  // answers as the monitor starts.
  std::unique_ptr<DeviceWatch> watch() override;
  // In a sandbox: why the camera portal gave no access at the last listing.
  std::string emptyListCause() const override { return accessCause_; }

 private:
  std::string accessCause_;
};
