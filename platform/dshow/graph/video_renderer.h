// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// VideoRenderer: the default video renderer, showing frames in a Qt widget (CLSID_VideoRenderer).
#pragma once

#include <memory>

#include <QPointer>

#include "platform/dshow/graph/base_filter.h"
#include "platform/dshow/graph/frame_to_rgb32.h"
#include "platform/dshow/graph/input_pin.h"
#include "platform/dshow/video_format.h"

class QWidget;
struct VideoFrameStore;

// Its video window is a widget: a child of the owner's widget once put_Owner names a window
// made by attachHWnd, a top-level widget when made visible without an owner.
//
// Threads: the IVideoWindow and IBasicVideo members run on the user-interface thread. Receive
// runs on the streaming thread: it converts the frame into the back picture of a shared store,
// swaps it with the front picture under the store's mutex and raises a flag; the widget polls
// the flag with a timer and paints the front picture under the same mutex. The store outlives
// whichever of renderer and widget goes first.
class VideoRenderer : public BaseFilter<IVideoWindow, IBasicVideo>, public InputPinOwner {
 public:
  VideoRenderer();
  ~VideoRenderer() override;

  int pinCount() const override { return 1; }
  BasePin* pin(int index) override { return index == 0 ? &input_ : nullptr; }

  HRESULT acceptInput(const AM_MEDIA_TYPE& mt) const override;
  HRESULT receiveInput(IMediaSample* sample) override;
  HRESULT inputConnected(const AM_MEDIA_TYPE& mt) override;

  HRESULT put_Owner(OAHWND owner) override;
  HRESULT get_Owner(OAHWND* owner) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT get_WindowStyle(LONG* style) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT get_Visible(LONG* visible) override;
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

  HRESULT GetVideoSize(LONG* width, LONG* height) override;

  // The video window, or null before one was needed.
  QWidget* videoWidget() const;

 private:
  QWidget* ensureWidget(QWidget* parent);

  InputPin input_;
  VideoFormat format_;  // set while stopped, read by the streaming thread while running
  std::shared_ptr<VideoFrameStore> store_;
  // The streaming thread's alone: its JPEG decoder lives as long as the renderer.
  FrameToRgb32Scratch scratch_;
  QPointer<QWidget> widget_;
  OAHWND owner_ = 0;
  LONG style_ = 0;
};
