// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1's commands: start and stop live video, the camera's dialogs, and the snapshot.
#include <QCoreApplication>

#include "app/main_form.h"
#include "platform/vcl/application.h"

void TForm1::BitBtn_StartClick(QObject*) {
  // A restart ends the recording of the capture it replaces.
  endRecording();
  recordingFailure_.clear();
  Screen->SetCursor(crHourGlass);
  BitBtn_Start.setEnabled(false);
  // Shows the cursor and the disabled button before the start, which can take seconds.
  Application->ProcessMessages();
  const String device = fromQString(ComboBox1.currentText());
  fVideoImage->VideoStart(device);
  startedCamera_ = ComboBox1.currentText();
  describePicture(fVideoImage->VideoRunning()
                      ? QSize(fVideoImage->VideoWidth(), fVideoImage->VideoHeight())
                      : QSize());
  // Why the start failed, over the paint box; a start that worked takes an earlier one away.
  showFailure();
  BitBtn_Stop.setEnabled(true);
  BitBtn_Properties.setEnabled(true);
  BitBtn_StreamProp.setEnabled(true);
  BitBtn_SaveBMP.setEnabled(true);
  Screen->SetCursor(crDefault);
  updateRecordEntry();
}

void TForm1::BitBtn_StopClick(QObject*) {
  fVideoImage->VideoStop();
  BitBtn_Start.setEnabled(true);
  BitBtn_Stop.setEnabled(false);
  BitBtn_Properties.setEnabled(false);
  BitBtn_StreamProp.setEnabled(false);
  BitBtn_SaveBMP.setEnabled(false);
  // The recording ends after the capture (VideoStop returned): its last frames are in it.
  updateRecordEntry();
}

void TForm1::BitBtn_PropertiesClick(QObject*) {
  fVideoImage->ShowProperty();
}

void TForm1::BitBtn_StreamPropClick(QObject*) {
  fVideoImage->ShowProperty_Stream();
  updateRecordEntry();
}

// A button's click action runs whether the button is visible and enabled or not.
void TForm1::Button1Click(QObject*) {
  BitBtn_StartClick(&BitBtn_Start);
  Button2.setEnabled(true);
}

void TForm1::Button2Click(QObject*) {
  BitBtn_SaveBMPClick(&BitBtn_SaveBMP);
}

void TForm1::BitBtn_SaveBMPClick(QObject*) {
  auto snapshot = std::make_unique<TBitmap>();
  snapshot->Assign(fVideoBitmap.get());
  // The program's folder unless the command line named another. Nothing is tried first: a
  // folder that cannot take the file makes SaveToFile raise, and the error names the path.
  QString folder = snapshotFolder();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  snapshot->SaveToFile(fromQString(folder) + u"webcam.bmp");
}
