// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Following the daemon's Video/Source nodes, and the daemon's socket, for the device monitor.
#include "platform/dshow/pipewire/pipewire_device_watch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dshow/pipewire/pipewire_session.h"
#include "platform/dshow/pipewire/portal_camera.h"

namespace {

// A socket that appeared but did not answer is tried again this often, this many times: the
// daemon binds its socket a moment before it listens on it.
constexpr long kRetryMs = 250;
constexpr int kTries = 8;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Drains a counter descriptor (eventfd, timerfd); true when it had counted anything.
bool drain(int fd) {
  std::uint64_t count = 0;
  return ::read(fd, &count, sizeof count) == ssize_t(sizeof count) && count > 0;
}

}  // namespace

PipeWireSocketPlace pipeWireSocketPlace() {
  std::string name = environment("PIPEWIRE_REMOTE");
  if (name.empty()) name = "pipewire-0";
  if (name.front() == '/') {
    const std::filesystem::path path(name);
    return {path.parent_path().string(), path.filename().string()};
  }
  std::string folder = environment("PIPEWIRE_RUNTIME_DIR");
  if (folder.empty()) folder = environment("XDG_RUNTIME_DIR");
  return {folder, name};
}

std::unique_ptr<PipeWireDeviceWatch> PipeWireDeviceWatch::create(std::string* error) {
  std::unique_ptr<PipeWireDeviceWatch> watch(new PipeWireDeviceWatch());
  watch->epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  watch->changes_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watch->retry_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (!watch->add(watch->changes_) || !watch->add(watch->retry_)) {
    if (error) *error = std::string("PipeWire: no device watch: ") + std::strerror(errno);
    return nullptr;
  }
  // In a sandbox the portal hands out the connection: there is no socket of ours to wait for.
  if (!cameraPortalInUse()) {
    const PipeWireSocketPlace place = pipeWireSocketPlace();
    if (!place.folder.empty())
      watch->folder_ = FolderWatch::create(
          place.folder, [name = place.name](std::string_view entry) { return entry == name; },
          error);
    if (watch->folder_ && !watch->add(watch->folder_->descriptor())) watch->folder_.reset();
  }
  // With a folder to wait in, the first connection is made on the monitor's thread (the timer,
  // armed at once), so a stuck daemon does not hold the user-interface thread here as well as in
  // its listing; otherwise here, as the portal's must be.
  if (watch->folder_) {
    watch->triesLeft_ = kTries;
    watch->armRetry(1);
    return watch;
  }
  if (!watch->tryConnect(error)) return nullptr;
  return watch;
}

PipeWireDeviceWatch::~PipeWireDeviceWatch() {
  // Stops the loop thread before the descriptor it writes is closed.
  session_.reset();
  folder_.reset();
  for (int fd : {retry_, changes_, epoll_})
    if (fd >= 0) ::close(fd);
}

bool PipeWireDeviceWatch::add(int fd) {
  if (fd < 0 || epoll_ < 0) return false;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool PipeWireDeviceWatch::tryConnect(std::string* error) {
  session_ = PipeWireSession::connect(error);
  if (!session_) {
    armRetry(triesLeft_ > 0 ? kRetryMs : 0);
    if (triesLeft_ > 0) --triesLeft_;
    return false;
  }
  armRetry(0);
  const int fd = changes_;
  session_->onNodesChanged([fd] {
    const std::uint64_t one = 1;
    // A full counter (never reached) still leaves the descriptor readable.
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
  });
  return true;
}

void PipeWireDeviceWatch::armRetry(long milliseconds) {
  itimerspec when{};  // zero: disarmed
  when.it_value.tv_sec = milliseconds / 1000;
  when.it_value.tv_nsec = (milliseconds % 1000) * 1000 * 1000;
  ::timerfd_settime(retry_, 0, &when, nullptr);
}

bool PipeWireDeviceWatch::readEvents() {
  bool changed = drain(changes_);
  const bool retry = drain(retry_);
  const bool socketMoved = folder_ && folder_->readEvents();
  // The daemon went away: drop its connection and wait in the folder for the next one.
  if (session_ && session_->broken()) {
    session_.reset();
    changed = true;
  }
  if (!session_ && folder_ && (socketMoved || retry || changed)) {
    if (socketMoved || changed) triesLeft_ = kTries;
    std::string error;
    // The first try, which create() asked for, finds what the monitor's first listing finds:
    // not a change. Any later connection is.
    if (tryConnect(&error) && afterFirstTry_) changed = true;
    afterFirstTry_ = true;
  }
  return changed;
}
