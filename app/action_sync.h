// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Keeps menu entries in step with the controls whose commands they repeat.
#pragma once

#include <QObject>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QEvent;
class QWidget;

// Keeps each linked action enabled exactly while its control is, and with it the action's
// shortcut. It watches the controls' enabled-change events; the controls and actions must
// outlive it. User-interface thread.
class EnabledStateLinks : public QObject {
 public:
  void link(QWidget& control, QAction& action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::pair<QWidget*, QAction*>> links_;
};

// Makes `action` checkable and keeps its check mark equal to the button's checked state,
// whichever of the two changes. User-interface thread.
void syncCheckedState(QAbstractButton& button, QAction& action);
