// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Keeps menu entries in step with the controls whose commands they repeat.
#include "app/action_sync.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QWidget>

void EnabledStateLinks::link(QWidget& control, QAction& action) {
  action.setEnabled(control.isEnabled());
  links_.emplace_back(&control, &action);
  control.installEventFilter(this);
}

bool EnabledStateLinks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    for (const auto& [control, action] : links_)
      if (control == watched) action->setEnabled(control->isEnabled());
  }
  return QObject::eventFilter(watched, event);
}

void syncCheckedState(QAbstractButton& button, QAction& action) {
  action.setCheckable(true);
  action.setChecked(button.isChecked());
  // Setting the state that each already has emits nothing, so the two signals do not loop.
  QObject::connect(&button, &QAbstractButton::toggled, &action, &QAction::setChecked);
  QObject::connect(&action, &QAction::toggled, &button, &QAbstractButton::setChecked);
}
