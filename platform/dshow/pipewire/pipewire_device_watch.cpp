// Following the daemon's Video/Source nodes for the device monitor.
#include "platform/dshow/pipewire/pipewire_device_watch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/dshow/pipewire/pipewire_session.h"

std::unique_ptr<PipeWireDeviceWatch> PipeWireDeviceWatch::create(std::string* error) {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    if (error) *error = std::string("PipeWire: no device watch: eventfd: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<PipeWireDeviceWatch> watch(new PipeWireDeviceWatch(fd));
  watch->session_ = PipeWireSession::connect(error);
  if (!watch->session_) return nullptr;
  watch->session_->onNodesChanged([fd] {
    const std::uint64_t one = 1;
    // A full counter (never reached) still leaves the descriptor readable.
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
  });
  return watch;
}

PipeWireDeviceWatch::~PipeWireDeviceWatch() {
  // Stops the loop thread before the descriptor it writes is closed.
  session_.reset();
  ::close(fd_);
}

bool PipeWireDeviceWatch::readEvents() {
  std::uint64_t count = 0;
  return ::read(fd_, &count, sizeof count) == ssize_t(sizeof count) && count > 0;
}
