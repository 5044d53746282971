// ScreenLabels: the labels drawn once into pictures of their own, and shown over the live view.
#include "app/screen_labels.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "platform/vcl/canvas.h"
#include "platform/vcl/system.h"

namespace {

constexpr int kLabelMargin = 4;
constexpr int kFrameRatePoints = 10;
constexpr int kCameraLostPoints = 16;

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

// The size of the box renderLabel draws for `text` in a font of `points`.
QSize labelSize(const String& text, int points) {
  QImage none;
  ImageCanvas canvas(none);
  canvas.Font()->SetSize(points);
  return QSize(canvas.TextWidth(text) + 2 * kLabelMargin,
               canvas.TextHeight(text) + 2 * kLabelMargin);
}

// `text` in white on a black box with a margin around it.
QImage renderLabel(const QString& text, int points) {
  const String label = fromQString(text);
  QImage image(labelSize(label, points), QImage::Format_RGB32);
  image.fill(Qt::black);
  ImageCanvas canvas(image);
  canvas.Font()->SetSize(points);
  canvas.Font()->SetColor(clWhite);
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextOut(kLabelMargin, kLabelMargin, label);
  return image;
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

void ScreenLabels::showCameraLost(const QRect& picture) {
  const QString text = QStringLiteral("Camera disconnected");
  const QSize size = labelSize(fromQString(text), kCameraLostPoints);
  const QRect area = picture & rect();
  setLabel(cameraLost_, text, kCameraLostPoints,
           QPoint(area.left() + std::max(0, (area.width() - size.width()) / 2),
                  area.top() + std::max(0, (area.height() - size.height()) / 2)));
}

void ScreenLabels::hideCameraLost() {
  setLabel(cameraLost_, QString(), kCameraLostPoints, QPoint());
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
  for (const Label* label : {&frameRate_, &cameraLost_}) {
    const QRect area = label->rect() & event->rect();
    if (!area.isEmpty())
      painter.drawImage(area.topLeft(), label->image, area.translated(-label->at));
  }
}
