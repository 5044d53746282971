// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The application object over QApplication, the screen cursor, message boxes, idle events.
#pragma once

#include <QMetaObject>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/export.h"
#include "platform/vcl/system.h"
#include "platform/win/windows.h"

class QApplication;
class QWidget;

// Message box kinds and buttons with Windows' values.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;

// Shows a message box and returns the button pressed; replaceable for tests.
using MessageBoxPresenter =
    std::function<int(const String& text, const String& caption, UINT flags)>;

// The application: one per process, created in main on the user-interface thread.
// Thread-bound: every member runs on the user-interface thread, except MainFormHandle, which
// any thread may read (a streaming thread sends its messages to the main form): the handle is
// an atomic that SetMainForm and ClearMainForm publish.
class TARNELO_EXPORT TApplication : public TObject {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Creates the Qt application with the plain Unix event dispatcher (idle notifications only
  // when the queue is empty) and initialises COM for this thread as a single-threaded
  // apartment.
  void Initialize();
  // Makes `form` the main form if there is none yet; `handle` is its window handle.
  void SetMainForm(QWidget* form, HWND handle);
  // Forgets the main form (it is being destroyed).
  void ClearMainForm();
  QWidget* MainForm() const { return mainForm_; }
  HWND MainFormHandle() const { return mainFormHandle_.load(std::memory_order_acquire); }

  // Runs the message loop until Terminate.
  void Run();
  // Handles the messages that are waiting, then returns.
  void ProcessMessages();
  // Ends the message loop and closes the main form.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The default exception handler: an error box with the exception's message.
  void HandleException(TObject* sender, const std::exception& e);
  void HandleException(TObject* sender, std::exception_ptr e);

  // A modal message box owned by the main form.
  int MessageBox(const String& text, const String& caption, UINT flags);

  // Called after the message loop returned, before the Qt application goes (in reverse
  // order of registration): services with threads of their own stop them here.
  void AddShutdownHook(std::function<void()> hook);

 private:
  void RunShutdownHooks();

  int& argc_;
  char** argv_;
  std::unique_ptr<QApplication> qt_;
  QWidget* mainForm_ = nullptr;
  std::atomic<HWND> mainFormHandle_{nullptr};
  bool terminated_ = false;
  bool comInitialized_ = false;
  std::vector<std::function<void()>> shutdownHooks_;
};

// The one application object, or null before it is created.
extern TARNELO_EXPORT TApplication* Application;

// Replaces the message box for the length of a scope (tests).
class TARNELO_EXPORT ScopedMessageBoxPresenter {
 public:
  explicit ScopedMessageBoxPresenter(MessageBoxPresenter presenter);
  ~ScopedMessageBoxPresenter();
  ScopedMessageBoxPresenter(const ScopedMessageBoxPresenter&) = delete;
  ScopedMessageBoxPresenter& operator=(const ScopedMessageBoxPresenter&) = delete;

 private:
  MessageBoxPresenter previous_;
};

// Shows a message box through the current presenter (a QMessageBox by default).
TARNELO_EXPORT int showMessageBox(QWidget* owner, const String& text, const String& caption,
                                  UINT flags);

// Sets the environment Qt must see before QApplication exists (the Unix event dispatcher).
TARNELO_EXPORT void prepareQtEnvironment();

enum TCursor { crDefault = 0, crHourGlass = -11 };

// The screen: only its cursor. Thread-bound to the user-interface thread.
class TARNELO_EXPORT TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

 private:
  TCursor cursor_ = crDefault;
};

extern TARNELO_EXPORT TScreen* Screen;

// Delivers the application's idle notification: OnIdle runs each time the event loop has
// emptied its queue and is about to wait. After release nothing reaches it any more.
// Thread-bound to the user-interface thread. The owner is kept only for the record; the
// creator releases the object.
class TARNELO_EXPORT TApplicationEvents : public TObject {
 public:
  using TIdleEvent = std::function<void(TObject* sender, bool& done)>;

  explicit TApplicationEvents(QWidget* owner);
  ~TApplicationEvents() override;

  void SetOnIdle(TIdleEvent handler) { onIdle_ = std::move(handler); }
  const TIdleEvent& OnIdle() const { return onIdle_; }
  QWidget* Owner() const { return owner_; }

 private:
  void Idle();

  QWidget* owner_;
  TIdleEvent onIdle_;
  QMetaObject::Connection connection_;
};
