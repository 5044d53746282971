// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FolderWatch: entries created, removed and renamed in one folder, through inotify.
#include "platform/dshow/device/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<FolderWatch> FolderWatch::create(const std::string& folder, NameFilter matches,
                                                 std::string* error) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::string("inotify_init1: ") + std::strerror(errno);
    return nullptr;
  }
  constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (::inotify_add_watch(fd, folder.c_str(), kEvents | IN_ONLYDIR) < 0) {
    if (error) *error = "inotify_add_watch " + folder + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FolderWatch>(new FolderWatch(fd, std::move(matches)));
}

FolderWatch::~FolderWatch() {
  ::close(fd_);
}

bool FolderWatch::readEvents() {
  bool relevant = false;
  // Aligned as inotify_event, large enough for many events at once.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events were lost: anything may have changed.
      if (event->mask & IN_Q_OVERFLOW) relevant = true;
      if (event->len > 0 &&
          matches_(std::string_view(event->name, strnlen(event->name, event->len))))
        relevant = true;
      at += ssize_t(sizeof(inotify_event)) + event->len;
    }
  }
  return relevant;
}
