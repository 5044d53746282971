// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ControlChangeRelay: the callbacks IControlChangeNotify advises, and the hand-over of the ids
// of changed controls from the thread that learns of them to the user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/dshow/dshow_types.h"

// A device source that follows its controls keeps one: its own thread (a V4L2 event poll, a
// PipeWire loop) posts batches of changed ids, and each advised callback runs with every id on
// the user-interface thread, in the order posted.
//
// Threads: constructed, used and destroyed on the user-interface thread, except post(), which
// any thread may call between open() and close(). The caller stops posting (joins its thread,
// or removes its listener under its loop's lock) before close(); batches posted and not yet
// delivered go with close().
class ControlChangeRelay {
 public:
  ControlChangeRelay();
  ~ControlChangeRelay();
  ControlChangeRelay(const ControlChangeRelay&) = delete;
  ControlChangeRelay& operator=(const ControlChangeRelay&) = delete;

  // Adds a callback and gives its cookie; E_POINTER for a null callback or cookie.
  HRESULT add(std::function<void(DWORD id)> changed, DWORD* cookie);
  // Removes one; E_INVALIDARG for a cookie that is not advised.
  HRESULT remove(DWORD cookie);
  bool empty() const { return callbacks_.empty(); }

  // Makes ready for posting, and ends it.
  void open();
  void close();
  // Any thread, while open: hands the ids to the user-interface thread.
  void post(std::vector<DWORD> ids);

 private:
  class Receiver;  // takes the posted batches on the user-interface thread
  void deliver(const std::vector<DWORD>& ids);

  std::map<DWORD, std::function<void(DWORD)>> callbacks_;
  DWORD nextCookie_ = 1;
  std::unique_ptr<Receiver> receiver_;
};
