// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A private session bus for a test (dbus-daemon with session-bus.conf, its socket in a folder
// of its own, named by DBUS_SESSION_BUS_ADDRESS for the test's process and the programs it
// starts), and the fake camera portal (fake_camera_portal.cpp) on it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/environment_variable.h"
#include "tests/support/pipewire/pipewire_daemon.h"

class PrivateSessionBus {
 public:
  PrivateSessionBus()
      : address_("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder_.path() + "/bus").c_str()),
        daemon_({"dbus-daemon", "--config-file=" TARNELO_PORTAL_TEST_BUS_CONF, "--nofork",
                 "--nopidfile", "--address=unix:path=" + folder_.path() + "/bus"}) {
    ready_ = daemon_.running() &&
             waitUntil([&] { return std::filesystem::exists(folder_.path() + "/bus"); });
  }
  // Whether the bus listens.
  bool ready() const { return ready_; }

  // Starts the fake portal with `args` (--answer, --no-camera, --pipewire-socket); null when it
  // did not take the portal's name within five seconds.
  std::unique_ptr<ChildProcess> startPortal(std::vector<std::string> args) {
    const std::string readyFile = folder_.path() + "/portal-" + std::to_string(++portals_);
    args.insert(args.begin(), TARNELO_FAKE_CAMERA_PORTAL);
    args.insert(args.end(), {"--ready-file", readyFile});
    auto portal = std::make_unique<ChildProcess>(std::move(args));
    if (!portal->running() || !waitUntil([&] { return std::filesystem::exists(readyFile); }))
      return nullptr;
    return portal;
  }

 private:
  RuntimeFolder folder_;
  EnvironmentVariable address_;
  ChildProcess daemon_;
  bool ready_ = false;
  int portals_ = 0;
};
