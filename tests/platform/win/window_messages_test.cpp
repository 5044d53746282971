// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of window handles on one thread: delivery, default procedure, client rectangle, clock.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <utility>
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

// Posts to `wnd` until its thread's queue refuses one; returns how many it took.
int fillQueue(HWND wnd) {
  int posted = 0;
  while (PostMessage(wnd, WM_USER, 0, 0))
    ++posted;
  return posted;
}

// A notification the full queue refuses is posted once a message leaves the queue, behind the
// messages already waiting, and only once however often it was refused; the queue's other
// messages keep the quota.
TEST(NotificationPosterTest, ARefusedNotificationArrivesOnceWhenTheQueueHasRoom) {
  int fillers = 0;
  std::vector<std::pair<int, TMessage>> seen;  // with the fillers handled before it
  HWND filler = AllocateHWnd([&](TMessage&) { ++fillers; });
  HWND target = AllocateHWnd([&](TMessage& m) { seen.emplace_back(fillers, m); });
  NotificationPoster poster;
  const int queued = fillQueue(filler);
  EXPECT_EQ(queued, 10000);
  EXPECT_FALSE(PostMessage(target, WM_APP + 1, 7, 8));
  EXPECT_TRUE(poster.post(target, WM_APP + 1, 7, 8));
  EXPECT_TRUE(poster.post(target, WM_APP + 1, 7, 8));  // owed once
  ASSERT_TRUE(processEventsUntil([&] { return !seen.empty() && fillers == queued; }));
  QCoreApplication::processEvents();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, queued);
  EXPECT_EQ(seen[0].second.Msg, WM_APP + 1);
  EXPECT_EQ(seen[0].second.WParam, 7u);
  EXPECT_EQ(seen[0].second.LParam, 8);

  // With room, a notification is posted at once, like any message.
  EXPECT_TRUE(poster.post(target, WM_APP + 2, 0, 0));
  EXPECT_FALSE(poster.post(reinterpret_cast<HWND>(~std::uintptr_t{0}), WM_APP, 0, 0));
  ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 2; }));
  DeallocateHWnd(target);
  DeallocateHWnd(filler);
}

// Room made by dropping a released window's messages posts what the thread is owed too, with
// no message delivered.
TEST(NotificationPosterTest, ReleasingTheWindowThatFilledTheQueuePostsWhatIsOwed) {
  int arrived = 0;
  HWND filler = AllocateHWnd({});
  HWND target = AllocateHWnd([&](TMessage&) { ++arrived; });
  NotificationPoster poster;
  fillQueue(filler);
  EXPECT_TRUE(poster.post(target, WM_APP + 1, 0, 0));
  DeallocateHWnd(filler);
  ASSERT_TRUE(processEventsUntil([&] { return arrived == 1; }));
  DeallocateHWnd(target);
}

// What a poster owes is dropped by forget(), by the poster's end and with its window; other
// posters' notifications still arrive.
TEST(NotificationPosterTest, OwedNotificationsAreDroppedWithTheirPosterOrWindow) {
  std::vector<UINT> seen;
  HWND filler = AllocateHWnd({});
  HWND target = AllocateHWnd([&](TMessage& m) { seen.push_back(m.Msg); });
  HWND gone = AllocateHWnd([&](TMessage& m) { seen.push_back(m.Msg); });
  NotificationPoster forgotten;
  NotificationPoster kept;
  fillQueue(filler);
  EXPECT_TRUE(forgotten.post(target, WM_APP + 1, 0, 0));
  {
    NotificationPoster ended;
    EXPECT_TRUE(ended.post(target, WM_APP + 2, 0, 0));
  }
  EXPECT_TRUE(kept.post(gone, WM_APP + 3, 0, 0));
  EXPECT_TRUE(kept.post(target, WM_APP + 4, 0, 0));
  forgotten.forget();
  DeallocateHWnd(gone);
  ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, std::vector<UINT>{WM_APP + 4});
  DeallocateHWnd(target);
  DeallocateHWnd(filler);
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
