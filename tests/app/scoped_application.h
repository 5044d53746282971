// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A fresh application object for one test, over the test executable's Qt application.
#pragma once

#include <QCoreApplication>
#include <exception>
#include <memory>

#include "platform/vcl/application.h"
#include "platform/win/window_proc_errors.h"

// The test executable's application object keeps the first main form it is given for good,
// and Terminate ends it. A window test makes its own application object for its length:
// its own main form and termination, the same Qt application, event loop and COM apartment.
// User-interface thread only.
class ScopedApplication {
 public:
  ScopedApplication() : previous_(Application) {
    application_ = std::make_unique<TApplication>(argc_, argv_);
  }
  ~ScopedApplication() {
    application_.reset();
    Application = previous_;
    // The released object took the window procedures' error handler with it.
    TApplication* restored = previous_;
    setWindowProcExceptionHandler([restored](std::exception_ptr e) {
      if (restored) restored->HandleException(nullptr, e);
    });
  }
  ScopedApplication(const ScopedApplication&) = delete;
  ScopedApplication& operator=(const ScopedApplication&) = delete;

  TApplication& operator*() { return *application_; }
  TApplication* operator->() { return application_.get(); }

 private:
  TApplication* previous_;
  int argc_ = 1;
  char name_[8] = "tests";
  char* argvStorage_[2] = {name_, nullptr};
  char** argv_ = argvStorage_;
  std::unique_ptr<TApplication> application_;
};
