// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Following V4L2 controls changed elsewhere: control events, a waiting thread, and callbacks on
// the user-interface thread.
#include "platform/dshow/v4l2/v4l2_control_watch.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>

#include "platform/dshow/v4l2/v4l2_error.h"

namespace {

// The controls whose value, range or flags can change: not the class headings, not buttons.
bool canChange(const V4l2Control& c) {
  return c.type != V4L2_CTRL_TYPE_CTRL_CLASS && c.type != V4L2_CTRL_TYPE_BUTTON;
}

}  // namespace

V4l2ControlWatch::V4l2ControlWatch(const V4l2Node& node, const std::vector<V4l2Control>& controls)
    : node_(node), controls_(controls) {}

V4l2ControlWatch::~V4l2ControlWatch() {
  end();
}

HRESULT V4l2ControlWatch::start() {
  int subscribed = 0;
  int firstError = 0;
  for (const V4l2Control& c : controls_) {
    if (!canChange(c)) continue;
    v4l2_event_subscription sub{};
    sub.type = V4L2_EVENT_CTRL;
    sub.id = c.id;
    sub.flags = V4L2_EVENT_SUB_FL_SEND_INITIAL;
    if (int r = node_.ioctl(VIDIOC_SUBSCRIBE_EVENT, &sub); r < 0) {
      if (firstError == 0) firstError = r;
      continue;  // a control the driver tells nothing about is shown as it was read
    }
    ++subscribed;
  }
  if (subscribed == 0) return firstError < 0 ? hresultFromErrno(firstError) : S_FALSE;
  const int wake = node_.kernel->openWakeup();
  if (wake < 0) {
    v4l2_event_subscription all{};
    all.type = V4L2_EVENT_ALL;
    node_.ioctl(VIDIOC_UNSUBSCRIBE_EVENT, &all);
    return hresultFromErrno(wake);
  }
  wake_ = V4l2Fd(node_.kernel, wake);
  stopping_.store(false, std::memory_order_relaxed);
  thread_ = std::thread([this] { run(); });
  return S_OK;
}

void V4l2ControlWatch::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true, std::memory_order_release);
  node_.kernel->wake(wake_.get());
  thread_.join();
  // Pending events of the subscriptions go with them.
  v4l2_event_subscription all{};
  all.type = V4L2_EVENT_ALL;
  node_.ioctl(VIDIOC_UNSUBSCRIBE_EVENT, &all);
  wake_.reset();
}

void V4l2ControlWatch::run() {
  for (;;) {
    pollfd fds[2] = {{node_.fd.get(), POLLPRI, 0}, {wake_.get(), POLLIN, 0}};
    const int r = node_.kernel->poll(fds, 2, -1);
    if (r == -EINTR) continue;
    // Acquire: pairs with stop()'s release store, made before the wake-up.
    if (r < 0 || fds[1].revents || stopping_.load(std::memory_order_acquire)) return;
    // A device that has gone tells no more changes: the page keeps what it shows.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if (!(fds[0].revents & POLLPRI)) continue;
    std::vector<DWORD> ids;
    for (;;) {
      v4l2_event event{};
      if (node_.ioctl(VIDIOC_DQEVENT, &event) < 0) break;  // ENOENT: no more
      if (event.type == V4L2_EVENT_CTRL && std::find(ids.begin(), ids.end(), event.id) == ids.end())
        ids.push_back(event.id);
    }
    post(std::move(ids));
  }
}
