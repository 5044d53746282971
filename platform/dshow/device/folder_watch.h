// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FolderWatch: inotify on one folder, for devices that show as entries appearing and going.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dshow/device/device_source.h"

// Reports entries of `folder` whose names pass `matches` as they are created, removed or
// renamed (device nodes in /dev where no udev daemon runs; a test's switch file). The folder
// itself must exist; the entries need not.
//
// Threads: made on any thread, then used by one thread at a time (the device monitor's).
class FolderWatch final : public DeviceWatch {
 public:
  using NameFilter = std::function<bool(std::string_view name)>;

  // Null, with the reason in `error`, when the folder cannot be watched.
  static std::unique_ptr<FolderWatch> create(const std::string& folder, NameFilter matches,
                                             std::string* error);
  ~FolderWatch() override;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int descriptor() const override { return fd_; }
  bool readEvents() override;

 private:
  FolderWatch(int fd, NameFilter matches) : fd_(fd), matches_(std::move(matches)) {}

  int fd_;
  NameFilter matches_;
};
