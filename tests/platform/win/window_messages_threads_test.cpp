// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of window messages crossing threads: posting order, blocking sends, the send block.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/windows.h"
#include "tests/support/qt_wait.h"

namespace {

TEST(CrossThreadMessagesTest, PostsFromAWorkerArriveInOrderOnTheOwnerThread) {
  constexpr int kCount = 20000;
  std::vector<WPARAM> seen;
  std::thread::id owner = std::this_thread::get_id();
  bool wrongThread = false;
  HWND wnd = AllocateHWnd([&](TMessage& m) {
    wrongThread |= std::this_thread::get_id() != owner;
    seen.push_back(m.WParam);
  });
  std::thread worker([&] {
    // More than the queue holds: a refused post waits for the owner to take some.
    for (int i = 0; i < kCount; ++i)
      while (!PostMessage(wnd, WM_USER, WPARAM(i), 0))
        std::this_thread::yield();
  });
  ASSERT_TRUE(processEventsUntil([&] { return seen.size() == kCount; }, 30000));
  worker.join();
  EXPECT_FALSE(wrongThread);
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(seen[i], WPARAM(i)) << "at " << i;
  DeallocateHWnd(wnd);
}

TEST(CrossThreadMessagesTest, PostingRacesWithReleaseWithoutTouchingFreedMemory) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> handled{0};
    HWND wnd = AllocateHWnd([&](TMessage&) { ++handled; });
    std::atomic<bool> released{false};
    std::atomic<bool> refusedAfterRelease{false};
    std::thread worker([&] {
      // Posts until the window is gone (a full queue refuses posts too, so only the post
      // after the release tells).
      while (!released)
        PostMessage(wnd, WM_USER, 0, 0);
      refusedAfterRelease = !PostMessage(wnd, WM_USER, 0, 0);
    });
    QCoreApplication::processEvents();
    DeallocateHWnd(wnd);
    released = true;
    worker.join();
    EXPECT_TRUE(refusedAfterRelease);
    int before = handled;
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, before);  // nothing reaches the released window
  }
}

// A worker keeps the queue full, as frames at full rate do; a notification that a third thread
// found the queue full for still arrives.
TEST(CrossThreadMessagesTest, AnOwedNotificationArrivesWhileAWorkerKeepsTheQueueFull) {
  std::atomic<bool> stop{false};
  int notified = 0;
  HWND frames = AllocateHWnd({});
  HWND target = AllocateHWnd([&](TMessage&) { ++notified; });
  NotificationPoster poster;
  std::atomic<bool> full{false};
  std::thread worker([&] {
    while (!stop) {
      if (!PostMessage(frames, WM_USER, 0, 0)) full = true;
      std::this_thread::yield();
    }
  });
  while (!full)
    std::this_thread::yield();
  std::thread notifier([&] { EXPECT_TRUE(poster.post(target, WM_APP + 1, 0, 0)); });
  notifier.join();
  EXPECT_TRUE(processEventsUntil([&] { return notified == 1; }, 30000));
  stop = true;
  worker.join();
  DeallocateHWnd(frames);
  DeallocateHWnd(target);
}

TEST(CrossThreadMessagesTest, SendFromAWorkerBlocksAndReturnsTheHandlersResult) {
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<bool> onOwner{false};
  HWND wnd = AllocateHWnd([&](TMessage& m) {
    onOwner = std::this_thread::get_id() == owner;
    m.Result = LRESULT(m.WParam) * 2;
  });
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] { result = SendMessageW(wnd, WM_USER + 2, 21, 0); });
  ASSERT_TRUE(processEventsUntil([&] { return result != -1; }));
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(onOwner);
  DeallocateHWnd(wnd);
}

TEST(CrossThreadMessagesTest, SendBlockReleasesAWaitingSenderAndTheMessageIsNeverHandled) {
  std::atomic<int> handled{0};
  HWND wnd = AllocateHWnd([&](TMessage& m) {
    ++handled;
    m.Result = 7;
  });
  std::atomic<bool> returned{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    result = SendMessageW(wnd, WM_USER + 2, 0, 0);
    returned = true;
  });
  // Without pumping messages the sender can only come back through the block.
  while (!returned) {
    ScopedSendBlock block;
    // Sends made while the block exists return at once.
    std::thread([&] { EXPECT_EQ(SendMessageW(wnd, WM_USER + 2, 0, 0), 0); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_EQ(result, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 0);
  DeallocateHWnd(wnd);
}

TEST(CrossThreadMessagesTest, ReleasingTheWindowReleasesAWaitingSender) {
  HWND wnd = AllocateHWnd([](TMessage& m) { m.Result = 1; });
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    SendMessageW(wnd, WM_USER, 0, 0);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DeallocateHWnd(wnd);
  worker.join();
  EXPECT_TRUE(returned);
}

}  // namespace
