// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The application object, message boxes, the screen cursor and idle notifications.
#include "platform/vcl/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QMessageBox>
#include <QWidget>
#include <mutex>

#include "platform/com/com_api.h"
#include "platform/win/window_proc_errors.h"

// Wraps QApplication in a global application object and routes errors, dialogs and idle
// notifications through it. Initialize comes before Run: it creates the Qt application, enters a
// COM apartment and installs a handler that passes window procedure exceptions to HandleException,
// which ends in showMessageBox. That function prefers a process-wide presenter, guarded by a
// mutex, over a QMessageBox. Shutdown hooks run after the loop returns, and the destructor runs
// those that remain.
TApplication* Application = nullptr;
namespace {
TScreen gScreen;
std::mutex gPresenterMutex;
MessageBoxPresenter gPresenter;

// Returns a copy so that the presenter is called without the mutex held; it may then block or
// install another presenter without deadlock.
MessageBoxPresenter currentPresenter() {
  std::lock_guard lock(gPresenterMutex);
  return gPresenter;
}
}  // namespace
TScreen* Screen = &gScreen;

void prepareQtEnvironment() {
  // The plain Unix dispatcher announces idle only when the queue is really empty.
  qputenv("QT_NO_GLIB", QByteArray("1"));
}

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {
  Application = this;
}

TApplication::~TApplication() {
  // Hooks go first, while Qt and COM are still up. The exception handler captures this, so it is
  // removed before the members go.
  RunShutdownHooks();
  setWindowProcExceptionHandler({});
  if (comInitialized_) CoUninitialize();
  qt_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (qt_) return;
  prepareQtEnvironment();
  qt_ = std::make_unique<QApplication>(argc_, argv_);
  QApplication::setQuitOnLastWindowClosed(false);  // only Terminate ends the loop
  // SUCCEEDED also accepts S_FALSE (already initialised on this thread), which needs its own
  // CoUninitialize as well; a failed call must not be balanced.
  comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  setWindowProcExceptionHandler([this](std::exception_ptr e) { HandleException(nullptr, e); });
}

void TApplication::SetMainForm(QWidget* form, HWND handle) {
  if (mainForm_) return;
  mainForm_ = form;
  // The release store pairs with the acquire load in MainFormHandle, for readers on other threads.
  mainFormHandle_.store(handle, std::memory_order_release);
}

void TApplication::ClearMainForm() {
  mainForm_ = nullptr;
  mainFormHandle_.store(nullptr, std::memory_order_release);
}

void TApplication::Run() {
  // QCoreApplication::exit does not affect a loop that has not started, so the flag makes an
  // earlier Terminate skip the loop.
  if (!terminated_) QApplication::exec();
  RunShutdownHooks();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TApplication::Terminate() {
  // Set before the form closes, so its close handlers already see Terminated() as true.
  terminated_ = true;
  if (mainForm_) mainForm_->close();
  QCoreApplication::exit(0);
}

void TApplication::HandleException(TObject*, const std::exception& e) {
  MessageBox(fromUtf8(e.what()), fromQString(QCoreApplication::applicationName()),
             MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(TObject* sender, std::exception_ptr e) {
  try {
    // Rethrowing is the way to recover the type behind an exception_ptr; anything not derived from
    // std::exception gets a generic message.
    std::rethrow_exception(e);
  } catch (const std::exception& error) {
    HandleException(sender, error);
  } catch (...) {
    HandleException(sender, Exception(std::string("Unknown error")));
  }
}

int TApplication::MessageBox(const String& text, const String& caption, UINT flags) {
  return showMessageBox(mainForm_, text, caption, flags);
}

void TApplication::AddShutdownHook(std::function<void()> hook) {
  shutdownHooks_.push_back(std::move(hook));
}

void TApplication::RunShutdownHooks() {
  while (!shutdownHooks_.empty()) {
    // Taken off the list before the call, so a hook that throws or re-enters is not run twice. A
    // hook added by a hook runs next.
    auto hook = std::move(shutdownHooks_.back());
    shutdownHooks_.pop_back();
    hook();
  }
}

int showMessageBox(QWidget* owner, const String& text, const String& caption, UINT flags) {
  if (MessageBoxPresenter presenter = currentPresenter()) return presenter(text, caption, flags);
  QMessageBox box(owner);
  box.setIcon((flags & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setWindowTitle(toQString(caption));
  box.setText(toQString(text));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  // OK is the sole button, so IDOK is returned however the box was closed.
  return IDOK;
}

ScopedMessageBoxPresenter::ScopedMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard lock(gPresenterMutex);
  // Keeps the presenter it replaces, so nested scopes must end in reverse order to restore the
  // right one.
  previous_ = std::exchange(gPresenter, std::move(presenter));
}

ScopedMessageBoxPresenter::~ScopedMessageBoxPresenter() {
  std::lock_guard lock(gPresenterMutex);
  gPresenter = std::move(previous_);
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  // Qt stacks override cursors, so the old one is popped before another is pushed, keeping at most
  // one from here.
  if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
  if (cursor == crHourGlass) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  cursor_ = cursor;
}

TApplicationEvents::TApplicationEvents(QWidget* owner) : owner_(owner) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application or dispatcher at construction, the connection stays empty and Idle is
  // not triggered later.
  if (!app) return;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
  if (!dispatcher) return;
  connection_ =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { Idle(); });
}

TApplicationEvents::~TApplicationEvents() {
  QObject::disconnect(connection_);
}

void TApplicationEvents::Idle() {
  if (!onIdle_) return;
  // Starts as true, so a handler that leaves it alone lets the loop go to sleep.
  bool done = true;
  try {
    onIdle_(this, done);
  } catch (...) {
    // Caught here because Qt does not support exceptions passing through its signal delivery.
    if (Application) Application->HandleException(this, std::current_exception());
  }
  // A handler that is not done wants to be called again at once, so wake the loop.
  if (!done && QCoreApplication::instance())
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}
