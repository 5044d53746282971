// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of window handles on one thread: delivery, default procedure, client rectangle, clock.
#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "platform/win/windows.h"
#include "tests/support/qt_wait.h"

namespace {

TEST(WindowMessagesTest, PostedMessagesArriveInOrderWithTheirParameters) {
  std::vector<TMessage> seen;
  HWND wnd = AllocateHWnd([&](TMessage& m) { seen.push_back(m); });
  for (UINT i = 0; i < 5; ++i)
    EXPECT_TRUE(PostMessage(wnd, WM_USER + i, i * 10, -LPARAM(i)));
  EXPECT_TRUE(seen.empty());  // posting never delivers at once
  ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 5; }));
  for (UINT i = 0; i < 5; ++i) {
    EXPECT_EQ(seen[i].Msg, WM_USER + i);
    EXPECT_EQ(seen[i].WParam, i * 10);
    EXPECT_EQ(seen[i].LParam, -LPARAM(i));
  }
  DeallocateHWnd(wnd);
}

TEST(WindowMessagesTest, ReleasedHandleRefusesPostsAndDropsQueuedMessages) {
  int calls = 0;
  HWND wnd = AllocateHWnd([&](TMessage&) { ++calls; });
  EXPECT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
  DeallocateHWnd(wnd);
  EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageW(wnd, WM_USER, 0, 0), 0);
  RECT r;
  EXPECT_FALSE(GetClientRect(wnd, &r));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  DeallocateHWnd(nullptr);  // ignored
}

// A thread's queue holds 10,000 posted messages: the next post fails, for any window of that
// thread, until messages are delivered or dropped with their window.
TEST(WindowMessagesTest, PostsBeyondTheThreadsQueueQuotaFailUntilTheQueueDrains) {
  int first = 0;
  int second = 0;
  HWND a = AllocateHWnd([&](TMessage&) { ++first; });
  HWND b = AllocateHWnd([&](TMessage&) { ++second; });
  int accepted = 0;
  for (int i = 0; i < 10000; ++i)
    accepted += PostMessage(i % 2 ? a : b, WM_USER, 0, 0) ? 1 : 0;
  EXPECT_EQ(accepted, 10000);
  EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
  EXPECT_FALSE(PostMessage(b, WM_USER, 0, 0));
  ASSERT_TRUE(processEventsUntil([&] { return first + second == 10000; }));
  EXPECT_EQ(first, 5000);
  EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));

  // A released window's queued messages give their places back.
  for (int i = 1; i < 10000; ++i)
    ASSERT_TRUE(PostMessage(b, WM_USER, 0, 0)) << i;
  EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
  DeallocateHWnd(b);
  EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));
  ASSERT_TRUE(processEventsUntil([&] { return first == 5002; }));
  EXPECT_EQ(second, 5000);
  DeallocateHWnd(a);
}

TEST(WindowMessagesTest, SendOnTheOwnThreadIsADirectCall) {
  bool inside = false;
  HWND wnd = AllocateHWnd([&](TMessage& m) {
    inside = true;
    m.Result = LRESULT(m.WParam) + m.LParam;
  });
  EXPECT_EQ(SendMessageW(wnd, WM_APP + 1, 40, 2), 42);
  EXPECT_TRUE(inside);
  DeallocateHWnd(wnd);
}

TEST(WindowMessagesTest, WindowWithoutMethodAnswersWithTheDefaultProcedure) {
  QWidget widget;
  widget.resize(784, 507);
  HWND wnd = attachHWnd(&widget);
  EXPECT_EQ(attachHWnd(&widget), wnd);  // one handle per widget
  EXPECT_EQ(widgetOfHWnd(wnd), &widget);
  EXPECT_EQ(SendMessageW(wnd, WM_USER + 2, 1, 2), DefWindowProc(wnd, WM_USER + 2, 1, 2));
  RECT r{1, 1, 1, 1};
  ASSERT_TRUE(GetClientRect(wnd, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 784);
  EXPECT_EQ(r.bottom, 507);
}

TEST(WindowMessagesTest, HandleGoesWithItsWidget) {
  HWND wnd;
  {
    QWidget widget;
    wnd = attachHWnd(&widget);
    EXPECT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
  }
  EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
  QCoreApplication::processEvents();
}

TEST(ClockTest, TestTimeSourceIsReadAndWrapsAtTwoToThe32) {
  std::atomic<DWORD> now{0xFFFFFFF0u};
  {
    ScopedTimeSource source(&now);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    DWORD before = timeGetTime();
    now += 0x20;  // passes 2^32
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(DWORD(timeGetTime() - before), 0x20u);  // elapsed time survives the wrap
  }
  DWORD a = timeGetTime();
  Sleep(20);
  DWORD elapsed = timeGetTime() - a;
  EXPECT_GE(elapsed, 19u);  // the real clock counts milliseconds again
}

}  // namespace
