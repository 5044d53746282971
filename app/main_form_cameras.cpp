// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1: the camera lists follow cameras plugged in and out after the first activation.
#include <QSignalBlocker>

#include "app/main_form.h"
#include "platform/vcl/string_list.h"

// Both lists are rebuilt together from one reading of the devices, and the selection is
// carried over by name, never by position: whatever the new order, ComboBox1 (which Start
// reads) names the camera ComboBox2 shows. The chosen camera stays chosen while it is listed;
// otherwise the first camera is chosen (also the first that arrives in an empty list). A
// capture that runs is left alone: an unplugged camera's capture ends with its graph event.
void TForm1::DeviceListChanged(TObject*) {
  if (!camerasListed_) return;  // until the first activation has listed cameras
  TStringList devices;
  fVideoImage->GetListOfDevices(&devices);
  QStringList names;
  for (int i = 0; i < devices.Count(); ++i)
    names.append(toQString(devices[i]));

  const QString chosen = ComboBox2.currentText();
  const int kept = names.indexOf(chosen);
  const int selected = kept >= 0 ? kept : (names.isEmpty() ? -1 : 0);
  for (QComboBox* list : {&ComboBox1, &ComboBox2}) {
    // No half-built list may reach the handler that keeps ComboBox1 in step.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(names);
    list->setCurrentIndex(selected);
  }
}

void TForm1::followChosenCamera(int index) {
  // By name: equal names start the first of them, as the device request does.
  const QString name = index >= 0 ? ComboBox2.itemText(index) : QString();
  const QString before = ComboBox1.currentText();
  ComboBox1.setCurrentIndex(ComboBox1.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
  // Another camera chosen ends the recording of this one.
  if (ComboBox1.currentText() != before) endRecording();
}
