// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The default video renderer and its widget.
#include "platform/dshow/graph/video_renderer.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/dshow/graph/frame_to_rgb32.h"
#include "platform/win/windows.h"

// The pictures a renderer hands to its widget.
struct VideoFrameStore {
  std::mutex mutex;
  QImage front;  // guarded by mutex
  QImage back;   // streaming thread only
  // Raised by the streaming thread after a swap, cleared by the widget: release/acquire so the
  // widget's repaint sees the swap (it takes the mutex anyway).
  std::atomic<bool> fresh{false};
};

namespace {

constexpr int kPollMs = 15;

// Paints the newest frame scaled to its whole area.
class VideoWidget : public QWidget {
 public:
  VideoWidget(std::shared_ptr<VideoFrameStore> store, QWidget* parent)
      : QWidget(parent), store_(std::move(store)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      if (store_->fresh.exchange(false, std::memory_order_acq_rel)) update();
    });
    timer->start(kPollMs);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    std::lock_guard lock(store_->mutex);
    if (store_->front.isNull())
      painter.fillRect(rect(), Qt::black);
    else
      painter.drawImage(rect(), store_->front);
  }

 private:
  std::shared_ptr<VideoFrameStore> store_;
};

bool displayableCode(DWORD code) {
  switch (code) {
    case kRgb24:
    case kI420:
    case kIyuv:
    case kYv12:
    case kYuy2:
    case kYunv:
    case kYuyv:
    case kMjpg:
      return true;
  }
  return false;
}

}  // namespace

VideoRenderer::VideoRenderer()
    : input_(this, this, u"Input"), store_(std::make_shared<VideoFrameStore>()) {}

VideoRenderer::~VideoRenderer() {
  delete widget_.data();
}

QWidget* VideoRenderer::videoWidget() const {
  return widget_.data();
}

HRESULT VideoRenderer::acceptInput(const AM_MEDIA_TYPE& mt) const {
  auto f = videoFormatFromMediaType(mt);
  if (!f || !displayableCode(f->compression)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (f->compression == kRgb24 && mt.subtype != MEDIASUBTYPE_RGB24) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT VideoRenderer::inputConnected(const AM_MEDIA_TYPE& mt) {
  format_ = *videoFormatFromMediaType(mt);
  std::lock_guard lock(store_->mutex);
  store_->front = QImage(format_.width, format_.height, QImage::Format_RGB32);
  store_->front.fill(Qt::black);
  store_->back = QImage(format_.width, format_.height, QImage::Format_RGB32);
  return S_OK;
}

HRESULT VideoRenderer::receiveInput(IMediaSample* sample) {
  if (state() == State_Stopped) return VFW_E_WRONG_STATE;
  if (state() != State_Running) return S_OK;  // paused: keep the last picture
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return S_OK;
  const LONG length = sample->GetActualDataLength();
  QImage& back = store_->back;
  if (length <= 0 || back.isNull()) return S_OK;
  if (!frameToRgb32(format_, data, std::size_t(length), back.bits(), int(back.bytesPerLine()),
                    &scratch_))
    return S_OK;  // undecodable frames leave the previous picture
  {
    std::lock_guard lock(store_->mutex);
    store_->front.swap(store_->back);
  }
  store_->fresh.store(true, std::memory_order_release);
  return S_OK;
}

QWidget* VideoRenderer::ensureWidget(QWidget* parent) {
  if (!widget_) {
    widget_ = new VideoWidget(store_, parent);  // owned by its parent, or deleted by us
  } else if (widget_->parentWidget() != parent) {
    widget_->setParent(parent);
  }
  return widget_;
}

HRESULT VideoRenderer::put_Owner(OAHWND owner) {
  owner_ = owner;
  if (!owner) {
    if (widget_) {
      widget_->hide();
      widget_->setParent(nullptr);
    }
    return S_OK;
  }
  QWidget* parent = widgetOfHWnd(reinterpret_cast<HWND>(owner));
  if (!parent) return E_INVALIDARG;
  ensureWidget(parent);
  return S_OK;
}

HRESULT VideoRenderer::get_Owner(OAHWND* owner) {
  if (!owner) return E_POINTER;
  *owner = owner_;
  return S_OK;
}

HRESULT VideoRenderer::put_WindowStyle(LONG style) {
  style_ = style;
  return S_OK;
}

HRESULT VideoRenderer::get_WindowStyle(LONG* style) {
  if (!style) return E_POINTER;
  *style = style_;
  return S_OK;
}

HRESULT VideoRenderer::put_Visible(LONG visible) {
  if (visible == OAFALSE) {
    if (widget_) widget_->hide();
    return S_OK;
  }
  QWidget* parent = owner_ ? widgetOfHWnd(reinterpret_cast<HWND>(owner_)) : nullptr;
  ensureWidget(parent)->show();
  return S_OK;
}

HRESULT VideoRenderer::get_Visible(LONG* visible) {
  if (!visible) return E_POINTER;
  *visible = widget_ && !widget_->isHidden() ? OATRUE : OAFALSE;
  return S_OK;
}

HRESULT VideoRenderer::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  QWidget* parent = owner_ ? widgetOfHWnd(reinterpret_cast<HWND>(owner_)) : nullptr;
  ensureWidget(parent)->setGeometry(left, top, width, height);
  return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  if (!left || !top || !width || !height) return E_POINTER;
  QRect r = widget_ ? widget_->geometry() : QRect();
  *left = r.left();
  *top = r.top();
  *width = r.width();
  *height = r.height();
  return S_OK;
}

HRESULT VideoRenderer::GetVideoSize(LONG* width, LONG* height) {
  if (!width || !height) return E_POINTER;
  if (!input_.isConnected()) return VFW_E_NOT_CONNECTED;
  *width = format_.width;
  *height = format_.height;
  return S_OK;
}
