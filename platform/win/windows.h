// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Window handles, messages and the millisecond clock: the Windows calls Tarnelo uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/export.h"

class QWidget;

// A window handle names a message receiver that lives on the thread that created it.
// Handles are never reused, so a stale handle is simply not found.
using HWND = struct HWND__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

// The message as a window method receives it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// A window procedure bound to an object.
using TWndMethod = std::function<void(TMessage&)>;

// Creates a hidden window on the calling thread whose messages go to `method`.
TARNELO_EXPORT HWND AllocateHWnd(TWndMethod method);
// Destroys a window made by AllocateHWnd or attachHWnd; messages still queued for it are
// dropped. Call on the window's own thread. A null handle is ignored.
TARNELO_EXPORT void DeallocateHWnd(HWND wnd);

// Gives an existing widget a handle. Its messages go to `method` (or DefWindowProc when
// empty); GetClientRect reports the widget's client area. The handle goes with the widget.
TARNELO_EXPORT HWND attachHWnd(QWidget* widget, TWndMethod method = {});
// The widget behind a handle made by attachHWnd, or null.
TARNELO_EXPORT QWidget* widgetOfHWnd(HWND wnd);

// Queues a message for the window's thread, first in first out, and returns at once.
// Returns FALSE for a handle that does not (or no longer) exist, and when the window's thread
// already has 10,000 posted messages waiting (the platform's queue quota). Callable from any
// thread.
TARNELO_EXPORT BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessage(wnd, msg, wParam, lParam);
}

// Posts notifications that must arrive (graph events, device changes), which share their
// thread's queue quota with every other posted message. A post the full queue refuses is owed:
// it is posted as soon as a message leaves that queue (delivered, or dropped with its window),
// after the messages already waiting; the poster's later notifications wait behind it, in
// order, and one the same in every parameter as a message already owed is owed once.
// forget() and the destructor drop what this poster owes; an owed message whose window has
// gone is dropped too.
//
// Threads: post() and forget() from any thread, the poster's owner ordering them as it needs
// (after forget() returns, nothing this poster owed is posted any more, though a message it
// posted earlier may still be queued).
class TARNELO_EXPORT NotificationPoster {
 public:
  NotificationPoster() = default;
  ~NotificationPoster();
  NotificationPoster(const NotificationPoster&) = delete;
  NotificationPoster& operator=(const NotificationPoster&) = delete;

  // TRUE when the message is queued or owed; FALSE for a handle that does not exist.
  BOOL post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void forget();
};

// Calls the window procedure and returns its result. On the window's own thread this is a
// direct call. From another thread it blocks until the window's thread has handled the
// message. It returns 0 without waiting, or stops waiting, when the window is gone or a
// ScopedSendBlock is active (see below).
TARNELO_EXPORT LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

TARNELO_EXPORT LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The client rectangle of a window: left and top 0, right and bottom its size.
TARNELO_EXPORT BOOL GetClientRect(HWND wnd, RECT* rect);

// While one of these exists, messages sent from other threads are refused: senders that
// wait are released with 0 and new sends return 0 at once; a refused message is never
// handled later. The user-interface thread holds one while it waits for a streaming thread
// (stopping or querying a graph), so that a sender waiting for the user-interface thread
// cannot deadlock against it. A message whose handling has already begun is finished.
class TARNELO_EXPORT ScopedSendBlock {
 public:
  ScopedSendBlock();
  ~ScopedSendBlock();
  ScopedSendBlock(const ScopedSendBlock&) = delete;
  ScopedSendBlock& operator=(const ScopedSendBlock&) = delete;
};

// Device notifications. A window registered with RegisterDeviceNotification for a device
// interface class receives WM_DEVICECHANGE, posted, with wParam DBT_DEVNODES_CHANGED and lParam
// 0, once for each change of the set of devices of that class (a burst of changes, such as the
// several nodes one USB camera makes, is one change). The message reaches the window on its own
// thread, like any posted message.
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x0005;
inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0000;

// The filter of RegisterDeviceNotification: the devices of one interface class.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size = sizeof(DEV_BROADCAST_DEVICEINTERFACE_W);
  DWORD dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  DWORD dbcc_reserved = 0;
  GUID dbcc_classguid = GUID_NULL;
  char16_t dbcc_name[1] = {0};
};

using HDEVNOTIFY = struct HDEVNOTIFY__*;

// Asks for WM_DEVICECHANGE on `recipient` (a window handle; flags DEVICE_NOTIFY_WINDOW_HANDLE)
// when the devices of the filter's class change. Null for a filter that is not a device
// interface filter or a handle that does not exist. Call on the window's thread; release with
// UnregisterDeviceNotification before the window goes.
TARNELO_EXPORT HDEVNOTIFY RegisterDeviceNotificationW(HWND recipient, const void* filter,
                                                      DWORD flags);
// Ends a registration; FALSE for a handle that is not (or no longer) registered.
TARNELO_EXPORT BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

// Milliseconds of a monotonic clock, wrapping at 2^32. Callable from any thread.
TARNELO_EXPORT DWORD timeGetTime();

// Makes timeGetTime read `*clock` for the length of a scope (tests). The value may be changed
// from any thread while the scope lasts.
class TARNELO_EXPORT ScopedTimeSource {
 public:
  explicit ScopedTimeSource(const std::atomic<DWORD>* clock);
  ~ScopedTimeSource();
  ScopedTimeSource(const ScopedTimeSource&) = delete;
  ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

 private:
  const std::atomic<DWORD>* previous_;
};

// Sleeps for `ms` milliseconds; 0 gives up the rest of the time slice.
TARNELO_EXPORT void Sleep(DWORD ms);
