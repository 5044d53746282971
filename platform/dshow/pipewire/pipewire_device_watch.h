// PipeWireDeviceWatch: the daemon's Video/Source nodes coming and going, as a DeviceWatch for
// the device monitor.
#pragma once

#include <memory>
#include <string>

#include "platform/dshow/device/device_source.h"

class PipeWireSession;

// A connection of its own whose registry tells every Video/Source node that comes or goes,
// and the daemon going away, through an eventfd the device monitor polls.
//
// Ownership: the device monitor owns it (DeviceProvider::watch). Threads: made on the
// user-interface thread, then read and released on the monitor's thread; the session's loop
// thread writes the eventfd, which outlives it (the session, and with it its loop thread, is
// stopped first when the watch goes).
class PipeWireDeviceWatch final : public DeviceWatch {
 public:
  // Null, with the reason in *error, when there is no daemon (or it did not answer within
  // about a second) or no eventfd.
  static std::unique_ptr<PipeWireDeviceWatch> create(std::string* error);
  ~PipeWireDeviceWatch() override;
  PipeWireDeviceWatch(const PipeWireDeviceWatch&) = delete;
  PipeWireDeviceWatch& operator=(const PipeWireDeviceWatch&) = delete;

  int descriptor() const override { return fd_; }
  bool readEvents() override;

 private:
  explicit PipeWireDeviceWatch(int fd) : fd_(fd) {}

  int fd_;
  std::unique_ptr<PipeWireSession> session_;
};
