// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1's "Record video": the recording on the video image object's frame tap, its file, its
// mark on the screen-only layer and the ends of a recording.
#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <algorithm>

#include "app/main_form.h"
#include "app/recording_file.h"
#include "record/frame_tap.h"

namespace {

// Turns the menu entry's toggle into a recorder fed by the video object's frame tap, and winds
// that recorder down again. A non-null recorder_ means a recording is on. Ending one takes the tap
// away first, then finishes the recorder and parks it in endedRecorders_, because it can still be
// running after finish returns. The recorder's own end notice arrives through the window's event
// queue and leads to the same clean-up, so a recording that stops by itself also unchecks the
// entry.
constexpr int kMarkIntervalMs = 500;

// "1:05" or "1:02:05".
QString elapsedText(std::int64_t microseconds) {
  const std::int64_t seconds = std::max<std::int64_t>(0, microseconds / 1'000'000);
  // Whole hours drop out of the minutes here: 3725 seconds give 62 % 60 = 2 and "2:05", which the
  // hour form pads to "02:05" for "1:02:05".
  const QString minutesAndSeconds =
      QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (seconds < 3600) return minutesAndSeconds;
  return QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutesAndSeconds.rightJustified(5, '0'));
}

// "850 KB", "12.4 MB", "1.25 GB".
QString sizeText(std::int64_t bytes) {
  // Units are decimal and kilobytes are cut, not rounded: 999,999 bytes show as "999 KB".
  if (bytes < 1'000'000) return QStringLiteral("%1 KB").arg(bytes / 1000);
  if (bytes < 1'000'000'000) return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 2);
}

// The recording's file name, as screen readers announce its start and end.
QString recordingName(const record::Recorder& recorder) {
  return QString::fromStdString(recorder.file().filename().string());
}

}  // namespace

QString TForm1::snapshotFolder() const {
  return snapshotFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : snapshotFolder_;
}

void TForm1::recordVideoToggled(bool on) {
  // Testing recorder_ as well makes a toggle that matches the present state do nothing.
  if (on && !recorder_)
    startRecording();
  else if (!on && recorder_)
    endRecording();
}

void TForm1::startRecording() {
  recordingFailure_.clear();
  showAnyFailure();
  record::Recorder::Options options;
  // Posted to the window: the worker never waits for the user interface.
  options.onEnded = [this] {
    QMetaObject::invokeMethod(
        this, [this] { recordingEnded(); }, Qt::QueuedConnection);
  };
  options.fallbackFormat = {fVideoImage->FourCC(), fVideoImage->VideoWidth(),
                            fVideoImage->VideoHeight()};
  try {
    // If this throws, recorder_ stays null and no tap or timer has been set, so only the entry
    // needs resetting.
    recorder_ = startRecordingIn(snapshotFolder(), QDateTime::currentDateTime(), options);
  } catch (const record::RecordError& e) {
    recordingFailure_ =
        QStringLiteral("The video could not be recorded: %1").arg(QString::fromStdString(e.what()));
    showAnyFailure();
    const QSignalBlocker quiet(recordVideo_);
    recordVideo_->setChecked(false);
    return;
  }
  // The tap holds the plain pointer, so it must be removed before the recorder is destroyed;
  // moving recorder_ to another owner leaves the pointer valid.
  record::Recorder* recorder = recorder_.get();
  fVideoImage->SetFrameTap(
      [recorder](const TVideoFrame& frame) { recorder->push(record::viewOfTapped(frame)); });
  recordingMark_.start(kMarkIntervalMs);
  showRecordingMark();
  screenLabels_.announce(QStringLiteral("Recording video: %1").arg(recordingName(*recorder_)));
}

void TForm1::endRecording() {
  if (!recorder_) return;
  // Once SetFrameTap returns the streaming thread no longer reaches the recorder.
  fVideoImage->SetFrameTap({});
  recorder_->finish();
  screenLabels_.announce(QStringLiteral("Recording ended: %1").arg(recordingName(*recorder_)));
  // Leaves recorder_ null, so the recordingEnded call below sweeps the ended recorders instead of
  // coming back here.
  endedRecorders_.push_back(std::move(recorder_));
  recordingMark_.stop();
  screenLabels_.setRecording(QString());
  const QSignalBlocker quiet(recordVideo_);
  recordVideo_->setChecked(false);
  recordingEnded();  // one that has already ended goes now
}

void TForm1::recordingEnded() {
  // A queued notice from an earlier recorder can arrive while a new one runs; the state is
  // checked, so the new one carries on.
  if (recorder_ && recorder_->end() != record::RecordingEnd::kRunning) {
    if (recorder_->end() == record::RecordingEnd::kFailed) {
      recordingFailure_ = QStringLiteral("The recording stopped: %1: %2")
                              .arg(QString::fromStdString(recorder_->file().string()),
                                   QString::fromStdString(recorder_->failure()));
      showAnyFailure();
    }
    endRecording();
    return;
  }
  std::erase_if(endedRecorders_, [](const std::unique_ptr<record::Recorder>& r) {
    return r->end() != record::RecordingEnd::kRunning;
  });
}

void TForm1::showRecordingMark() {
  if (!recorder_) return;
  screenLabels_.setRecording(elapsedText(recorder_->recordedTime()) + QStringLiteral("  ") +
                             sizeText(recorder_->bytesWritten()));
}

void TForm1::updateRecordEntry() {
  const bool running = fVideoImage->VideoRunning();
  // A failure while the camera still runs only disables the entry; the recording goes on.
  recordVideo_->setEnabled(running && !fVideoImage->LastFailure().Failed());
  if (!running) endRecording();
}

void TForm1::showAnyFailure() {
  const QString camera = toQString(fVideoImage->LastFailure().Message);
  // The camera's failure takes precedence over the recording's.
  screenLabels_.showFailure(camera.isEmpty() ? recordingFailure_ : camera, PaintBox1.rect());
}
