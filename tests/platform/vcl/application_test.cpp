// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the application object: idle notifications, the exception handler, message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QWidget>

#include "platform/vcl/application.h"
#include "tests/support/qt_wait.h"

namespace {

// Both callbacks append to one vector, so the order in which they ran can be read back from it.
TEST(ApplicationEventsTest, IdleFollowsTheHandlingOfAPostedMessage) {
  std::vector<std::string> order;
  TApplicationEvents events(nullptr);
  events.SetOnIdle([&](TObject* sender, bool& done) {
    EXPECT_EQ(sender, &events);
    order.push_back("idle");
    done = true;
  });
  HWND wnd = AllocateHWnd([&](TMessage&) { order.push_back("message"); });
  QCoreApplication::processEvents();  // drain whatever was queued before
  // The round above may itself have recorded an idle call, which would otherwise sit in order[0]
  // ahead of the message posted next.
  order.clear();
  PostMessage(wnd, WM_USER, 0, 0);
  // Two entries are awaited because the idle call comes after the message; the ASSERT also stops
  // the test before a shorter vector is indexed.
  ASSERT_TRUE(processEventsUntil([&] { return order.size() >= 2; }));
  EXPECT_EQ(order[0], "message");
  EXPECT_EQ(order[1], "idle");
  DeallocateHWnd(wnd);
}

TEST(ApplicationEventsTest, NoIdleReachesAReleasedObject) {
  int calls = 0;
  auto events = std::make_unique<TApplicationEvents>(nullptr);
  events->SetOnIdle([&](TObject*, bool& done) {
    ++calls;
    done = true;
  });
  HWND wnd = AllocateHWnd([](TMessage&) {});
  PostMessage(wnd, WM_USER, 0, 0);
  // Shows that the handler was connected while the object lived; without this, an unchanged count
  // at the end would prove nothing.
  ASSERT_TRUE(processEventsUntil([&] { return calls > 0; }));
  events.reset();
  int before = calls;
  bool handled = false;
  DeallocateHWnd(wnd);
  // The count must no longer change, so it cannot serve as the signal to stop waiting; a second
  // window sets a flag instead.
  wnd = AllocateHWnd([&](TMessage&) { handled = true; });
  PostMessage(wnd, WM_USER, 0, 0);
  ASSERT_TRUE(processEventsUntil([&] { return handled; }));
  // The wait ends as soon as the message is handled, and idle follows a message, so one more round
  // gives a stray idle call the chance to show.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, before);
  DeallocateHWnd(wnd);
}

TEST(ApplicationTest, HandleExceptionShowsTheMessageInAnErrorBox) {
  std::vector<std::pair<String, UINT>> shown;
  // The lambda records the text and flags and answers IDOK at once, so the test does not wait for
  // a user.
  ScopedMessageBoxPresenter presenter([&](const String& text, const String&, UINT flags) {
    shown.emplace_back(text, flags);
    return IDOK;
  });
  Application->HandleException(nullptr, Exception(u"Cannot create file \"webcam.bmp\""));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, u"Cannot create file \"webcam.bmp\"");
  EXPECT_EQ(shown[0].second, MB_OK | MB_ICONERROR);
}

TEST(ApplicationTest, ExceptionFromAWindowProcedureReachesTheHandlerAndLoopGoesOn) {
  std::vector<String> shown;
  ScopedMessageBoxPresenter presenter([&](const String& text, const String&, UINT) {
    shown.push_back(text);
    return IDOK;
  });
  int handled = 0;
  HWND wnd = AllocateHWnd([&](TMessage&) {
    // The count rises before the throw: the first message makes it 1 and fails, the second makes
    // it 2 and returns normally, which shows that the loop survived.
    if (++handled == 1) throw Exception(std::string("first message failed"));
  });
  PostMessage(wnd, WM_USER, 0, 0);
  PostMessage(wnd, WM_USER, 0, 0);
  ASSERT_TRUE(processEventsUntil([&] { return handled == 2; }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"first message failed");
  DeallocateHWnd(wnd);
}

TEST(ApplicationTest, DefaultMessageBoxIsModalAndClosesWithOk) {
  // The timer has to be started first, because showMessageBox returns after the box has closed;
  // the lambda runs while the box is still waiting. Closing the box without pressing a button must
  // still give IDOK.
  QTimer::singleShot(50, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    box->close();
  });
  EXPECT_EQ(showMessageBox(nullptr, u"No Camera found.\nApplication will Close.", u"Tarnelo",
                           MB_OK | MB_ICONERROR),
            IDOK);
}

TEST(ScreenTest, CursorSwitchesBetweenHourglassAndDefault) {
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The default cursor has to remove the override, not replace it with an arrow: overrideCursor()
  // is null just when no override is left.
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
