// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWirePropsWatch: the properties of a PipeWire camera that another program changes.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/dshow/device/control_watch.h"
#include "platform/dshow/pipewire/pipewire_controls.h"
#include "platform/dshow/pipewire/pipewire_session.h"

// Follows the values of a node's controls: while a callback is advised it keeps a proxy of the
// node, bound on the session's connection, subscribed to its Props parameter
// (pw_node_subscribe_params), which the daemon sends at once and again whenever the node
// publishes new values. Each arrival is compared with the values known before, and the ids
// (V4L2's) of the controls whose value differs are posted to the user-interface thread, where
// the callbacks run. The first arrival tells every control once, so that a change made between
// the caller's own reading and the subscription is not missed. A value the program sets itself
// (setting) is known before the node publishes it, and so is not told.
//
// Threads: as ControlWatch says; the session's loop thread runs the proxy's events and posts
// from there. The first callback binds the node (a node that cannot be bound fails with
// HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)). The proxy, its listener and the known values
// are guarded by the loop's lock. Removing the last callback, and the destructor, remove the
// listener and destroy the proxy under the lock. Destroy it before the session.
class PipeWirePropsWatch final : public ControlWatch {
 public:
  PipeWirePropsWatch(PipeWireSession& session, std::uint32_t node,
                     const std::vector<PipeWireControl>& controls)
      : session_(session), node_(node), controls_(controls) {}
  ~PipeWirePropsWatch() override;

  // The program itself sets the control `id` to `value`: the node publishing it tells nothing.
  // Call before the value is sent.
  void setting(std::uint32_t id, std::int32_t value);

 private:
  HRESULT start() override;
  void stop() override;
  static void onParam(void* data, int seq, std::uint32_t id, std::uint32_t index,
                      std::uint32_t next, const spa_pod* param);

  PipeWireSession& session_;
  const std::uint32_t node_;
  const std::vector<PipeWireControl>& controls_;
  // Guarded by the loop's lock.
  pw_registry* registry_ = nullptr;
  pw_node* proxy_ = nullptr;
  spa_hook listener_{};
  std::map<std::uint32_t, std::int32_t> known_;  // by control id
  bool first_ = true;
};
