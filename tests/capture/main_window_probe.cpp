// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A main window for tests of the sample message: records the messages it receives.
#include "tests/capture/main_window_probe.h"

#include <QWidget>

#include "platform/vcl/application.h"

MainWindowProbe& MainWindowProbe::Instance() {
  static MainWindowProbe probe;
  return probe;
}

MainWindowProbe::MainWindowProbe() {
  // Lives until the process ends, as a main form does; deleting it after the Qt application
  // is gone would crash.
  form_ = new QWidget();
  handle_ = attachHWnd(form_, [this](TMessage& m) {
    messages_.push_back(m);
    if (onMessage_) onMessage_(m);
  });
  Application->SetMainForm(form_, handle_);
}

std::vector<TMessage> MainWindowProbe::take() {
  std::vector<TMessage> r;
  r.swap(messages_);
  return r;
}
