// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2ControlWatch: the controls of a V4L2 device that change outside the program.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/dshow/device/control_change_relay.h"
#include "platform/dshow/dshow_types.h"
#include "platform/dshow/v4l2/v4l2_controls.h"
#include "platform/dshow/v4l2/v4l2_node.h"

// Follows the controls of one node that another program, or the driver itself, changes: it
// subscribes to their V4L2_EVENT_CTRL events (with V4L2_EVENT_SUB_FL_SEND_INITIAL, so that a
// change made between the caller's own reading and the subscription is told too), and a thread
// of its own waits for them in poll (POLLPRI, which costs nothing while nothing changes),
// takes them with VIDIOC_DQEVENT and posts the ids of the changed controls to the
// user-interface thread, where the callbacks run (ControlChangeRelay). Changes made through the
// node's own descriptor (the program's own settings) raise no event.
//
// Threads: constructed, used and destroyed on the user-interface thread, which runs every
// member and every callback. The thread runs while a callback is advised; it only calls the
// kernel (poll, VIDIOC_DQEVENT) and posts to relay_. Removing the last callback, and the
// destructor, wake it through the wake-up descriptor and join it before the subscriptions go
// and the relay is closed; batches posted before that and not yet delivered go with it.
class V4l2ControlWatch {
 public:
  V4l2ControlWatch(const V4l2Node& node, const std::vector<V4l2Control>& controls);
  ~V4l2ControlWatch();
  V4l2ControlWatch(const V4l2ControlWatch&) = delete;
  V4l2ControlWatch& operator=(const V4l2ControlWatch&) = delete;

  // Calls `changed` with the id of each control changed elsewhere until unadvise(*cookie).
  // The first callback subscribes and starts the thread; a node that takes no subscription
  // fails with its result code.
  HRESULT advise(std::function<void(DWORD id)> changed, DWORD* cookie);
  // E_INVALIDARG for a cookie that is not advised.
  HRESULT unadvise(DWORD cookie);

 private:
  HRESULT start();
  void stop();
  void run();

  const V4l2Node& node_;
  const std::vector<V4l2Control>& controls_;
  ControlChangeRelay relay_;
  V4l2Fd wake_;
  // Set before the wake-up; the thread reads it after poll returns (release/acquire).
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
