// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Opens the camera controls page in the property frame dialog, as the viewer shows it, and
// measures what the user sees when it opens.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/com/com_ptr.h"
#include "platform/dshow/pages/camera_controls_page.h"
#include "platform/dshow/pages/property_frame_dialog.h"

struct ControlsPageView {
  bool opened = false;
  bool horizontalScrollBar = false;  // shown when the page opened
  int rows = 0;                      // controls and headings on the page
  int rowsInView = 0;                // of them, wholly visible (top to bottom) before scrolling
};

// Shows the dialog for `object` (a V4L2 source filter); `whileOpen` runs once the dialog is
// shown (the page is the dialog's child), then the dialog is cancelled. User-interface thread.
inline ControlsPageView measureControlsPage(IUnknown* object,
                                            const std::function<void(QWidget&)>& whileOpen = {}) {
  ControlsPageView view;
  PropertyFrameRequest request;
  request.caption = u"Controls";
  request.objects.push_back(ComPtr<IUnknown>(object));
  request.pages = {CLSID_TarneloCameraControlsPage};
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    probe.stop();
    view.opened = true;
    if (auto* scroll = dialog->findChild<QScrollArea*>()) {
      view.horizontalScrollBar = scroll->horizontalScrollBar()->isVisible();
      if (auto* form = scroll->widget()->findChild<QFormLayout*>()) {
        const QRect visible = scroll->viewport()->rect();
        for (int i = 0; i < form->count(); ++i) {
          QWidget* w = form->itemAt(i)->widget();
          // A row's field, or its spanning heading.
          QFormLayout::ItemRole role;
          int row = 0;
          form->getItemPosition(i, &row, &role);
          if (!w || role == QFormLayout::LabelRole) continue;
          ++view.rows;
          const QRect at(w->mapTo(scroll->viewport(), QPoint()), w->size());
          if (at.top() >= visible.top() && at.bottom() <= visible.bottom()) ++view.rowsInView;
        }
      }
    }
    if (whileOpen) whileOpen(*dialog);
    dialog->reject();
  });
  probe.start();
  showPropertyFrameDialog(request);
  return view;
}
