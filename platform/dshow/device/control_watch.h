// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ControlWatch: what every device source's watch of its controls changed elsewhere shares.
#pragma once

#include <functional>
#include <vector>

#include "platform/dshow/device/control_change_relay.h"
#include "platform/dshow/dshow_types.h"

// The callbacks IControlChangeNotify advises, and the following of the device that runs while
// any is advised: the first callback starts it, the removal of the last one stops it. A
// device's own watch (V4L2 control events, a PipeWire node's Props) says how it starts and
// stops, and posts the ids of the controls it learns changed from its own thread.
//
// Threads: constructed, used and destroyed on the user-interface thread, which runs every
// member and every callback, except post(), which the device's thread calls between start()
// and the end of stop(). The relay is open from before start() until after stop(): stop()
// makes sure nothing posts any more (joins the thread, removes the listener), and batches
// posted before and not yet delivered go with it.
class ControlWatch {
 public:
  virtual ~ControlWatch() = default;
  ControlWatch(const ControlWatch&) = delete;
  ControlWatch& operator=(const ControlWatch&) = delete;

  // Calls `changed` with the id of each control changed elsewhere until unadvise(*cookie). The
  // first callback starts following; a device that cannot be followed fails with start()'s
  // code.
  HRESULT advise(std::function<void(DWORD id)> changed, DWORD* cookie);
  // E_INVALIDARG for a cookie that is not advised.
  HRESULT unadvise(DWORD cookie);

 protected:
  ControlWatch() = default;
  // Begins following the device; a failure leaves nothing begun.
  virtual HRESULT start() = 0;
  // Ends following: once it returns, nothing posts. Does nothing when not following.
  virtual void stop() = 0;
  // Stops following and closes the relay. Each watch's destructor calls it: the base's
  // destructor could not reach stop().
  void end();
  // The device's thread: hands the ids of changed controls to the user-interface thread.
  void post(std::vector<DWORD> ids) { relay_.post(std::move(ids)); }

 private:
  ControlChangeRelay relay_;
};
