// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// ScreenLabels: the labels drawn once into pictures of their own, and shown over the live view.
#include "app/screen_labels.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>
#include <algorithm>

#include "platform/vcl/canvas.h"
#include "platform/vcl/system.h"

namespace {

constexpr int kLabelMargin = 4;
constexpr int kFrameRatePoints = 10;
constexpr int kCameraLostPoints = 16;
constexpr int kFailurePoints = 12;
constexpr int kRecordingPoints = 10;
// The failure's lines are at most this wide, for reading, on a wide window too.
constexpr int kFailureMaxWidth = 560;

// A canvas that draws into a Format_RGB32 picture, so that the labels are written with the
// same font and text rules as everything else the window draws.
class ImageCanvas : public TCanvas {
 public:
  explicit ImageCanvas(QImage& image) : image_(image) {}

 protected:
  PixelSurface GetSurface() override {
    if (image_.isNull()) return {};
    return PixelSurface{image_.bits(),        image_.width(),
                        image_.height(),      static_cast<std::ptrdiff_t>(image_.bytesPerLine()),
                        PixelLayout::kXrgb32, false};
  }

 private:
  QImage& image_;
};

// The size of the box renderLabel draws for `text` (lines split at line breaks) in a font of
// `points`.
QSize labelSize(const QString& text, int points) {
  QImage none;
  ImageCanvas canvas(none);
  canvas.Font()->SetSize(points);
  int width = 0;
  int height = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    width = std::max(width, canvas.TextWidth(fromQString(line)));
    height += canvas.TextHeight(fromQString(line));
  }
  return QSize(width + 2 * kLabelMargin, height + 2 * kLabelMargin);
}

// `text`, line by line, in white on a black box with a margin around it.
QImage renderLabel(const QString& text, int points) {
  QImage image(labelSize(text, points), QImage::Format_RGB32);
  image.fill(Qt::black);
  ImageCanvas canvas(image);
  canvas.Font()->SetSize(points);
  canvas.Font()->SetColor(clWhite);
  canvas.Brush()->SetStyle(bsClear);
  int y = kLabelMargin;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const String words = fromQString(line);
    canvas.TextOut(kLabelMargin, y, words);
    y += canvas.TextHeight(words);
  }
  return image;
}

// The recording's mark: a red dot before `text`, in white on black like the other labels.
QImage renderRecordingMark(const QString& text, int points) {
  const QImage words = renderLabel(text, points);
  const int dot = words.height() - 2 * kLabelMargin;
  QImage image(words.width() + dot + kLabelMargin, words.height(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 0, 0));
  painter.drawEllipse(QRect(kLabelMargin, kLabelMargin, dot, dot).adjusted(2, 2, -2, -2));
  painter.drawImage(dot + kLabelMargin, 0, words);
  return image;
}

// `text` with line breaks at blanks, so that each line is at most `width` wide in a font of
// `points` (a word wider than that gets a line of its own).
QString wrapText(const QString& text, int points, int width) {
  QImage none;
  ImageCanvas canvas(none);
  canvas.Font()->SetSize(points);
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && canvas.TextWidth(fromQString(longer)) > width) {
      lines.append(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines.append(line);
  return lines.join(QLatin1Char('\n'));
}

// Where a box of `size` lies centred in `area`, kept at its top-left corner when it is larger.
QPoint centred(const QRect& area, QSize size) {
  return QPoint(area.left() + std::max(0, (area.width() - size.width()) / 2),
                area.top() + std::max(0, (area.height() - size.height()) / 2));
}

}  // namespace

ScreenLabels::ScreenLabels(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ScreenLabels"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
}

void ScreenLabels::setFrameRate(const QString& text) {
  setLabel(frameRate_, text, kFrameRatePoints, QPoint(0, 0));
}

void ScreenLabels::setRecording(const QString& text) {
  const QRect before = recording_.rect();
  if (recording_.text != text)
    recording_.image = text.isEmpty() ? QImage() : renderRecordingMark(text, kRecordingPoints);
  recording_.text = text;
  recording_.at = QPoint(width() - recording_.image.width(), 0);
  update(before | recording_.rect());
}

void ScreenLabels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!recording_.text.isEmpty()) setRecording(recording_.text);
}

void ScreenLabels::announce(const QString& text) {
  const QString before = spoken();
  announcement_ = text;
  messageChanged(before);
}

void ScreenLabels::showCameraLost(const QRect& picture) {
  const QString before = spoken();
  announcement_.clear();
  hideFailure();
  const QString text = QStringLiteral("Camera disconnected");
  setLabel(cameraLost_, text, kCameraLostPoints,
           centred(picture & rect(), labelSize(text, kCameraLostPoints)));
  messageChanged(before);
}

void ScreenLabels::showFailure(const QString& text, const QRect& area) {
  const QString before = spoken();
  failureMessage_ = text;
  if (text.isEmpty()) {
    setLabel(failure_, QString(), kFailurePoints, QPoint());
  } else {
    announcement_.clear();
    hideCameraLost();
    const QRect inside = area & rect();
    const int width = std::min(kFailureMaxWidth, inside.width() - 2 * kLabelMargin);
    const QString lines = wrapText(text, kFailurePoints, std::max(width, 1));
    setLabel(failure_, lines, kFailurePoints, centred(inside, labelSize(lines, kFailurePoints)));
  }
  messageChanged(before);
}

void ScreenLabels::hideCameraLost() {
  const QString before = spoken();
  setLabel(cameraLost_, QString(), kCameraLostPoints, QPoint());
  messageChanged(before);
}

// The layer is an alert named with the message (app/accessibility.cpp): a new message shows it
// with its new name, and is raised as an alert once; no message hides it. On AT-SPI, which
// passes no alert event, the alert becoming shown is what a screen reader presents.
void ScreenLabels::messageChanged(const QString& before) {
  const QString now = spoken();
  if (now == before) return;
  const auto tell = [this](QAccessible::Event type) {
    QAccessibleEvent event(this, type);
    QAccessible::updateAccessibility(&event);
  };
  if (now.isEmpty()) {
    tell(QAccessible::ObjectHide);
    return;
  }
  tell(QAccessible::NameChanged);
  tell(QAccessible::ObjectShow);
  tell(QAccessible::Alert);
}

void ScreenLabels::setLabel(Label& label, const QString& text, int points, QPoint at) {
  if (label.text == text && (text.isEmpty() || label.at == at)) return;
  const QRect before = label.rect();
  if (label.text != text) label.image = text.isEmpty() ? QImage() : renderLabel(text, points);
  label.text = text;
  label.at = at;
  update(before | label.rect());
}

void ScreenLabels::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const Label* label : {&frameRate_, &recording_, &cameraLost_, &failure_}) {
    const QRect area = label->rect() & event->rect();
    if (!area.isEmpty())
      painter.drawImage(area.topLeft(), label->image, area.translated(-label->at));
  }
}
