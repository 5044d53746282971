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
  QString cameraLostText() const { return cameraLost_.text; }
  QString failureText() const { return failureMessage_; }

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

  Label frameRate_;
  Label cameraLost_;
  Label failure_;  // its text holds the lines of failureMessage_
  QString failureMessage_;
};
