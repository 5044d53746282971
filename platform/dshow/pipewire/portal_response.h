// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PortalResponse: the answer of one portal request (org.freedesktop.portal.Request.Response).
#pragma once

#include <QObject>
#include <QVariantMap>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// Receives the Response signal of one request and hands its code to a waiting thread.
//
// Threads: lives on a thread of its own that runs an event loop (the session bus delivers the
// signal there); wait() is called from another thread.
class PortalResponse : public QObject {
  Q_OBJECT

 public:
  // The response code (0 granted, 1 refused by the user, 2 otherwise ended), or nothing when
  // none came within `limit`.
  std::optional<uint> wait(std::chrono::milliseconds limit);

 public Q_SLOTS:
  void response(uint code, const QVariantMap& results);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<uint> code_;  // guarded by mutex_
};
