// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1's new-frame handler: the frame into the working bitmap, the cross-hair, the mirror,
// and what only the screen shows over the picture (the frame rate, a lost camera, a failure).
#include <QRect>
#include <QString>
#include <algorithm>
#include <chrono>

#include "app/main_form.h"
#include "frames/cross_hair.h"

void TForm1::NewVideoFrame(TObject*, std::int32_t, std::int32_t, void*) {
  screenLabels_.hideCameraLost();  // frames arrive again
  // A capture that runs again (after a size switch that failed) takes its failure away; frames
  // still queued from before a failed start come while nothing runs and leave it.
  // A recording's failure stays until the next recording or start.
  if (fVideoImage->VideoRunning() &&
      (recordingFailure_.isEmpty() || screenLabels_.failureText() != recordingFailure_))
    screenLabels_.hideFailure();
  fVideoImage->GetBitmap(fVideoBitmap.get());
  if (const QSize size(fVideoBitmap->Width(), fVideoBitmap->Height()); size != describedSize_)
    describePicture(size);
  if (CheckBox_Crosshair.isChecked()) drawCrossHair(*fVideoBitmap);

  showWorkingBitmap();
  measureLatency();
  showFrameRate();
  frameLog_.frameShown(fVideoImage->FramesPerSecond(), fVideoImage->FramesSkipped());
}

// Capture to the picture handed to the window system: measured when the paint has returned,
// on the clock the capture time is given in.
void TForm1::measureLatency() {
  const std::int64_t captured = fVideoImage->FrameCaptureTime();
  if (captured == 0 || !fVideoImage->VideoRunning()) {
    latency_.reset();
    return;
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  latency_ = now - captured;
  // A frame message that found no newer frame shows the same one again: logged once.
  if (captured != loggedCaptureTime_) latencyLog_.write(*latency_, fVideoImage->FramesSkipped());
  loggedCaptureTime_ = captured;
}

void TForm1::showWorkingBitmap() {
  if (fitToWindow_->isChecked()) {
    showFittedBitmap();
    return;
  }
  const int W = fVideoBitmap->Width();
  const int H = fVideoBitmap->Height();
  if (CheckBox_Mirror.isChecked())
    PaintBox1.Canvas()->CopyRect(Rect(0, 0, W, H), fVideoBitmap->Canvas(), Rect(W - 1, 0, 0, H));
  else
    PaintBox1.Canvas()->Draw(0, 0, fVideoBitmap.get());
}

// The figures show once there is a picture; they live on the layer over the paint box, so
// never in the working bitmap or a snapshot, and go from the screen when switched off.
void TForm1::showFrameRate() {
  if (!showFrameRate_->isChecked() || fVideoBitmap->Empty()) {
    screenLabels_.setFrameRate(QString());
    return;
  }
  // Stopped, the last latency is no longer the picture's age: the figures go without it.
  if (!fVideoImage->VideoRunning()) latency_.reset();
  screenLabels_.setFrameRate(
      frameRateText(fVideoImage->FramesPerSecond(), fVideoImage->FramesSkipped(), latency_));
}

// In the middle of the last picture on screen, or of the paint box when there was none.
void TForm1::showCameraLost() {
  QRect area = PaintBox1.rect();
  if (!fVideoBitmap->Empty()) area &= pictureOnScreen();
  screenLabels_.showCameraLost(area);
}

// Why the camera failed, in the middle of the paint box; nothing when it did not.
void TForm1::showFailure() {
  screenLabels_.showFailure(toQString(fVideoImage->LastFailure().Message), PaintBox1.rect());
}

void TForm1::describePicture(QSize size) {
  describedSize_ = size;
  const QString text = size.isEmpty() ? QStringLiteral("%1, no picture").arg(startedCamera_)
                                      : QStringLiteral("%1, %2 \u00d7 %3")
                                            .arg(startedCamera_)
                                            .arg(size.width())
                                            .arg(size.height());
  PaintBox1.setAccessibleDescription(text);
}
