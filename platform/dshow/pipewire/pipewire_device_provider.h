// PipeWireDeviceProvider: the PipeWire daemon's Video/Source nodes as devices of the system
// enumerator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"

// Lists the Video/Source nodes by their description, by node id ascending; each entry opens a
// PipeWireDeviceSource. Every listing connects anew and waits at most about a second: with no
// daemon, or one that does not answer, the list is empty. Registered by
// directShowRegisterClasses (register_classes.h). Thread-bound to the user-interface thread,
// as DeviceProvider is.
class PipeWireDeviceProvider final : public DeviceProvider {
 public:
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override;
  // In a sandbox: why the camera portal gave no access at the last listing.
  std::string emptyListCause() const override { return accessCause_; }

 private:
  std::string accessCause_;
};
