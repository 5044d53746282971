// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ScreenLabels: the layer over the live view that shows texts the picture never contains.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QPaintEvent;
class QResizeEvent;

// A transparent layer laid over the paint box that shows the screen-only labels, each in white
// on a black box: the frame rate at the top-left corner, the lost camera's message in the
// middle of the last picture, and why the camera failed in the middle of the paint box. The paint
// box's own picture is never drawn on, so where a label goes the paint box shows through again as
// it is. The layer takes no mouse input: clicks and the context menu reach the paint box beneath. A
// label that changes repaints only its own rectangle. Thread-bound: the user-interface thread.
class ScreenLabels : public QWidget {
 public:
  explicit ScreenLabels(QWidget* parent);

  // Shows `text` at the top-left corner; an empty text removes the label.
  void setFrameRate(const QString& text);
  // Shows the recording's mark at the top-right corner: a red dot and `text` (the time
  // recorded and the file's size); an empty text removes it. The mark follows the layer's width.
  void setRecording(const QString& text);

  // Shows the lost camera's message centred in `picture` (in the layer's coordinates, clipped
  // to the layer), or removes it.
  void showCameraLost(const QRect& picture);
  void hideCameraLost();
  // Shows why the camera failed, `text` cut into lines that fit `area` (in the layer's
  // coordinates), centred in it; an empty text removes it. The failure and the lost camera's
  // message share the middle: showing one removes the other.
  void showFailure(const QString& text, const QRect& area);
  void hideFailure() { showFailure(QString(), QRect()); }

  // The texts shown now; empty when a label is not shown. The failure's as it was given,
  // before it was cut into lines.
  QString frameRateText() const { return frameRate_.text; }
  QString recordingText() const { return recording_.text; }
  // Where the recording's mark lies; empty when it is not shown.
  QRect recordingRect() const { return recording_.rect(); }
  QString cameraLostText() const { return cameraLost_.text; }
  QString failureText() const { return failureMessage_; }
  // The message in the middle, the failure's or the lost camera's; empty when none shows. It is
  // what assistive technologies read: a new one is announced once, as an alert, and its going
  // is told; the frame rate, which changes all the time, never is.
  QString message() const { return failureMessage_.isEmpty() ? cameraLost_.text : failureMessage_; }
  // Tells assistive technologies `text` once without showing it (a recording's start or end):
  // while no message shows, the layer's alert takes it as its name; a message shown later
  // replaces it.
  void announce(const QString& text);
  // What assistive technologies read of the layer: the message, or else the last announcement.
  QString spoken() const { return message().isEmpty() ? announcement_ : message(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // One label: its text, the picture of it drawn once, and where it lies.
  struct Label {
    QString text;
    QImage image;
    QPoint at;
    QRect rect() const { return text.isEmpty() ? QRect() : QRect(at, image.size()); }
  };
  // Replaces `label` by `text` (empty: none; a line break starts a new line) in a font of
  // `points` at `at`, and repaints the area it left and the area it covers now.
  void setLabel(Label& label, const QString& text, int points, QPoint at);
  // Tells assistive technologies that what the layer says is no longer `before`.
  void messageChanged(const QString& before);
  void resizeEvent(QResizeEvent* event) override;

  Label frameRate_;
  Label recording_;
  Label cameraLost_;
  Label failure_;  // its text holds the lines of failureMessage_
  QString failureMessage_;
  QString announcement_;
};
