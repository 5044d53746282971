// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A main window for tests of the sample message: records the messages it receives.
#pragma once

#include <functional>
#include <vector>

#include "platform/win/windows.h"

class QWidget;

// The application's main form for a test executable, made on first use on the user-interface
// thread. Thread-bound: its handler runs there, and tests read it there.
class MainWindowProbe {
 public:
  static MainWindowProbe& Instance();

  HWND handle() const { return handle_; }
  // The messages handled since the last take(), oldest first.
  std::vector<TMessage> take();
  // Runs inside the handler of every message, after it was recorded.
  void setOnMessage(std::function<void(const TMessage&)> f) { onMessage_ = std::move(f); }

 private:
  MainWindowProbe();
  QWidget* form_ = nullptr;
  HWND handle_ = nullptr;
  std::vector<TMessage> messages_;
  std::function<void(const TMessage&)> onMessage_;
};
