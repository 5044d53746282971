// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2ControlWatch: the controls of a V4L2 device that change outside the program.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dshow/device/control_watch.h"
#include "platform/dshow/v4l2/v4l2_controls.h"
#include "platform/dshow/v4l2/v4l2_node.h"

// Follows the controls of one node that another program, or the driver itself, changes: it
// subscribes to their V4L2_EVENT_CTRL events (with V4L2_EVENT_SUB_FL_SEND_INITIAL, so that a
// change made between the caller's own reading and the subscription is told too), and a thread
// of its own waits for them in poll (POLLPRI, which costs nothing while nothing changes),
// takes them with VIDIOC_DQEVENT and posts the ids of the changed controls to the
// user-interface thread, where the callbacks run (ControlWatch). Changes made through the
// node's own descriptor (the program's own settings) raise no event.
//
// Threads: as ControlWatch says. The thread runs while a callback is advised; it only calls the
// kernel (poll, VIDIOC_DQEVENT) and posts. The first callback subscribes and starts it (a node
// that takes no subscription fails with its result code); removing the last callback, and the
// destructor, wake it through the wake-up descriptor and join it before the subscriptions go.
class V4l2ControlWatch final : public ControlWatch {
 public:
  V4l2ControlWatch(const V4l2Node& node, const std::vector<V4l2Control>& controls);
  ~V4l2ControlWatch() override;

 private:
  HRESULT start() override;
  void stop() override;
  void run();

  const V4l2Node& node_;
  const std::vector<V4l2Control>& controls_;
  V4l2Fd wake_;
  // Set before the wake-up; the thread reads it after poll returns (release/acquire).
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
