// TPaintBox: the retained picture, its canvas, and showing it.
#include "platform/vcl/paint_box.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

// The canvas of a paint box: it draws into the box's picture and asks for a repaint.
class PaintBoxCanvas : public TCanvas {
 public:
  explicit PaintBoxCanvas(TPaintBox* box) : box_(box) {}

 protected:
  PixelSurface GetSurface() override { return box_->Surface(); }
  void Changed() override { box_->RequestRepaint(); }

 private:
  TPaintBox* box_;
};

TPaintBox::TPaintBox(QWidget* parent)
    : QWidget(parent), canvas_(std::make_unique<PaintBoxCanvas>(this)) {
  // The picture covers the whole widget: Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TPaintBox::~TPaintBox() = default;

void TPaintBox::FitPicture() {
  if (picture_.size() == size()) return;
  QImage picture(size(), QImage::Format_RGB32);
  const TColor face = ColorToRGB(clBtnFace);
  picture.fill(QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
  if (!picture_.isNull()) {
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture_);
  }
  picture_ = std::move(picture);
}

PixelSurface TPaintBox::Surface() {
  // The widget's size may only be read on its own thread; elsewhere the picture keeps the
  // size it had.
  if (QThread::currentThread() == thread()) FitPicture();
  if (picture_.isNull()) return {};
  return PixelSurface{picture_.bits(),      picture_.width(),
                      picture_.height(),    static_cast<std::ptrdiff_t>(picture_.bytesPerLine()),
                      PixelLayout::kXrgb32, false};
}

void TPaintBox::RequestRepaint() {
  if (QThread::currentThread() == thread()) {
    update();
    return;
  }
  // Queued to the widget's thread; Qt drops the call if the widget goes first.
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

QImage TPaintBox::Picture() {
  canvas_->Lock();
  FitPicture();
  QImage copy = picture_.copy();
  canvas_->Unlock();
  return copy;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  canvas_->Lock();
  FitPicture();
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(event->rect(), picture_, event->rect());
  canvas_->Unlock();
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
  canvas_->Lock();
  FitPicture();
  canvas_->Unlock();
  QWidget::resizeEvent(event);
}
