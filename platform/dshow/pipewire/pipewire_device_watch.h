// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWireDeviceWatch: the daemon's Video/Source nodes coming and going, and the daemon itself
// starting and stopping, as a DeviceWatch for the device monitor.
#pragma once

#include <memory>
#include <string>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/device/folder_watch.h"

class PipeWireSession;

// Where the daemon's socket is: its folder and its name in it (PIPEWIRE_REMOTE, else
// "pipewire-0", in PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR; a PIPEWIRE_REMOTE that is a whole
// path names both). The folder is empty when the environment names none.
struct PipeWireSocketPlace {
  std::string folder;
  std::string name;
};
PipeWireSocketPlace pipeWireSocketPlace();

// While connected: a connection of its own whose registry tells every Video/Source node that
// comes or goes, and the daemon going away. While not (no daemon yet, or it went away): an
// inotify watch on the socket's folder, and a connection made when the socket appears. Both
// reach the device monitor through one epoll descriptor it polls; connecting and losing the
// daemon are each one change. In a sandbox the daemon is reached through the camera portal,
// not a socket of ours: the watch is then the portal's connection made at the start, or none.
//
// Ownership: the device monitor owns it (DeviceProvider::watch). Threads: made on the
// user-interface thread, then read and released on the monitor's thread, which also connects
// (waiting kPipeWireWait at most; the first time too, unless in a sandbox or with no folder to
// wait in, when create() connects) and drops the connection. The session's loop thread writes
// the eventfd, which outlives it (the session, and with it its loop thread, is stopped first).
class PipeWireDeviceWatch final : public DeviceWatch {
 public:
  // Null, with the reason in *error, when there is nothing to watch: no daemon and no folder to
  // wait in for one (or, in a sandbox, no access through the portal), or no descriptors.
  static std::unique_ptr<PipeWireDeviceWatch> create(std::string* error);
  ~PipeWireDeviceWatch() override;
  PipeWireDeviceWatch(const PipeWireDeviceWatch&) = delete;
  PipeWireDeviceWatch& operator=(const PipeWireDeviceWatch&) = delete;

  int descriptor() const override { return epoll_; }
  bool readEvents() override;

 private:
  PipeWireDeviceWatch() = default;
  bool add(int fd);
  // Connects when the daemon answers; true then. Otherwise, while tries are left, arms the
  // retry timer: the socket may exist a moment before the daemon listens on it.
  bool tryConnect(std::string* error);
  // Arms the retry timer to fire once after `milliseconds`; 0 disarms it.
  void armRetry(long milliseconds);

  int epoll_ = -1;
  int changes_ = -1;  // eventfd the session's loop thread writes
  int retry_ = -1;    // timerfd for another try at a socket that did not answer
  int triesLeft_ = 0;
  bool afterFirstTry_ = false;
  std::unique_ptr<FolderWatch> folder_;
  std::unique_ptr<PipeWireSession> session_;
};
