// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TPaintBox: the retained picture, its canvas, the kept copy, and showing them.
#include "platform/vcl/paint_box.h"

#include <QMetaObject>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QTransform>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The positions a stretch covers along one axis (from, to as the rectangle gives them; a
// rectangle that runs backwards covers to+1 .. from), as [first, end).
std::pair<int, int> coveredSpan(int from, int to) {
  return from <= to ? std::pair{from, to} : std::pair{to + 1, from + 1};
}

// The positions the area filter's scaling covers along one axis: from..to-1 either way round.
std::pair<int, int> scaledSpan(int from, int to) {
  return {std::min(from, to), std::max(from, to)};
}

// Whether every position of the span lies in 0..limit-1.
bool spanInside(int from, int to, int limit) {
  const auto [first, end] = coveredSpan(from, to);
  return first >= 0 && end <= limit;
}

// The window's picture that `painter` paints into, when it is plain 32-bit memory we may
// write: its pixel (x, y) is the widget's (x, y) moved by `offset`.
QImage* windowPicture(QPainter& painter, QPoint* offset) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine == nullptr ? nullptr : engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      break;
    default:
      return nullptr;
  }
  // Shared memory would be written for its other owners too; a scaled window (a device pixel
  // ratio above 1) needs Qt's own drawing.
  if (!image->isDetached() || image->devicePixelRatio() != 1.0) return nullptr;
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate) return nullptr;
  *offset = QPoint(qRound(transform.dx()), qRound(transform.dy()));
  return image;
}

}  // namespace

// The canvas of a paint box: it draws into the box's picture and asks for a repaint.
class PaintBoxCanvas : public TCanvas {
 public:
  explicit PaintBoxCanvas(TPaintBox* box) : box_(box) {}

 protected:
  PixelSurface GetSurface() override { return box_->Surface(nullptr); }
  PixelSurface GetSurfaceFor(const TRect& area) override {
    // Far-away edges are held within the box's reach first, so that none overflows.
    auto near = [](int v) { return std::clamp(v, -(1 << 30), 1 << 30); };
    const QRect touched(QPoint(near(area.Left), near(area.Top)),
                        QPoint(near(area.Right) - 1, near(area.Bottom) - 1));
    return box_->Surface(&touched);
  }
  void Changed() override { box_->RequestRepaint(); }
  bool TakeCopy(const TRect& dest, const PixelSurface& source, const TRect& sourceRect,
                const std::shared_ptr<const void>& owner, CopyScaling scaling) override {
    return box_->KeepCopy(dest, source, sourceRect, owner, scaling);
  }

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
  // What was drawn keeps the size it had: the kept copy goes into the old picture first.
  ConvertKept();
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

PixelSurface TPaintBox::Surface(const QRect* touched) {
  // The widget's size may only be read on its own thread; elsewhere the picture keeps the
  // size it had.
  if (QThread::currentThread() == thread()) FitPicture();
  // Drawing beside the kept copy (the margins around a fitted picture) leaves it kept.
  if (kept_ && (touched == nullptr || touched->intersects(kept_->area))) ConvertKept();
  if (picture_.isNull()) return {};
  return PixelSurface{picture_.bits(),      picture_.width(),
                      picture_.height(),    static_cast<std::ptrdiff_t>(picture_.bytesPerLine()),
                      PixelLayout::kXrgb32, false};
}

bool TPaintBox::KeepCopy(const TRect& dest, const PixelSurface& source, const TRect& sourceRect,
                         const std::shared_ptr<const void>& owner, CopyScaling scaling) {
  // Only memory that stays unchanged while held, and only when every destination pixel takes a
  // source pixel: a stretch leaves alone the ones whose source lies outside the picture, and
  // the area filter draws nothing into a rectangle beyond its size limit.
  const bool area = scaling == CopyScaling::kArea;
  if (QThread::currentThread() != thread() || !owner || source.empty() || dest.Left == dest.Right ||
      dest.Top == dest.Bottom || sourceRect.Left == sourceRect.Right ||
      sourceRect.Top == sourceRect.Bottom ||
      !spanInside(sourceRect.Left, sourceRect.Right, source.width) ||
      !spanInside(sourceRect.Top, sourceRect.Bottom, source.height) ||
      (area && (std::abs(std::int64_t{dest.Right} - dest.Left) > kScaleSizeLimit ||
                std::abs(std::int64_t{dest.Bottom} - dest.Top) > kScaleSizeLimit))) {
    return false;
  }
  FitPicture();
  const auto [left, right] =
      area ? scaledSpan(dest.Left, dest.Right) : coveredSpan(dest.Left, dest.Right);
  const auto [top, bottom] =
      area ? scaledSpan(dest.Top, dest.Bottom) : coveredSpan(dest.Top, dest.Bottom);
  const QRect covered =
      QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(0, 0), size());
  // A picture the new one does not cover whole stays where it is not covered.
  if (kept_ && !covered.contains(kept_->area)) ConvertKept();
  kept_ = KeptCopy{dest, source, sourceRect, scaling, covered, owner};
  if (!covered.isEmpty()) update(covered);
  return true;
}

void TPaintBox::ConvertKept() {
  if (!kept_) return;
  if (!picture_.isNull() && !kept_->area.isEmpty()) {
    DrawKept(PixelSurface{picture_.bits(), picture_.width(), picture_.height(),
                          static_cast<std::ptrdiff_t>(picture_.bytesPerLine()),
                          PixelLayout::kXrgb32, false},
             QRect(QPoint(0, 0), picture_.size()));
  }
  kept_.reset();
}

void TPaintBox::DrawKept(const PixelSurface& target, const QRect& area, PixelWrites writes) {
  const QRect part = area & kept_->area;
  if (part.isEmpty()) return;
  // The part alone, in the target's coordinates: every pixel outside it is clipped away.
  PixelSurface view = target;
  view.bits = target.bits + (part.top() - area.top()) * target.stride +
              (part.left() - area.left()) * target.bytesPerPixel();
  view.width = part.width();
  view.height = part.height();
  const TRect dest = Rect(kept_->dest.Left - part.left(), kept_->dest.Top - part.top(),
                          kept_->dest.Right - part.left(), kept_->dest.Bottom - part.top());
  if (kept_->scaling == CopyScaling::kArea) {
    scalePixels(view, dest, kept_->source, keptScaleTables_);
    return;
  }
  const TRect& from = kept_->sourceRect;
  const bool whole = from.Left == 0 && from.Top == 0 && from.Right == kept_->source.width &&
                     from.Bottom == kept_->source.height &&
                     dest.Right - dest.Left == kept_->source.width &&
                     dest.Bottom - dest.Top == kept_->source.height;
  if (whole) {
    copyPixels(view, dest.Left, dest.Top, kept_->source, writes);
  } else {
    stretchPixels(view, dest, kept_->source, from, keptTables_);
  }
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
  ConvertKept();
  QImage copy = picture_.copy();
  canvas_->Unlock();
  return copy;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  canvas_->Lock();
  FitPicture();
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  QRegion fromPicture = event->region();
  if (kept_) {
    QRegion exposed = fromPicture & kept_->area;
    QPoint offset;
    QImage* window = exposed.isEmpty() ? nullptr : windowPicture(painter, &offset);
    if (window != nullptr) {
      // Never outside what Qt lets this widget paint (its siblings and children cut it).
      if (const QRegion clip = painter.paintEngine()->systemClip(); !clip.isEmpty())
        exposed &= clip.translated(-offset);
      // Straight into the window's picture, rectangle by rectangle, within the window.
      const QRect inWindow = window->rect().translated(-offset);
      const PixelSurface target{window->bits(),         window->width(),      window->height(),
                                window->bytesPerLine(), PixelLayout::kXrgb32, false};
      for (const QRect& r : exposed) {
        const QRect part = r & inWindow;
        if (part.isEmpty()) continue;
        PixelSurface at = target;
        at.bits += (part.top() + offset.y()) * target.stride + (part.left() + offset.x()) * 4;
        at.width = part.width();
        at.height = part.height();
        DrawKept(at, part, PixelWrites::kStreamed);
      }
      fromPicture -= exposed;
    } else if (!exposed.isEmpty()) {
      ConvertKept();  // through the retained picture, as anything else
    }
  }
  for (const QRect& r : fromPicture)
    painter.drawImage(r, picture_, r);
  canvas_->Unlock();
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
  canvas_->Lock();
  FitPicture();
  canvas_->Unlock();
  QWidget::resizeEvent(event);
}
