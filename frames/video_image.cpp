// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage: creation, release, the device list, the display canvas, idle and messages.
#include "frames/video_image.h"

#include "capture/device_enum.h"
#include "capture/failure_text.h"

TVideoImage::TVideoImage() {
  fVideoRunning = false;
  fBitmap = std::make_unique<TBitmap>();
  fDisplayCanvas = nullptr;
  fWidth = 0;
  fHeight = 0;
  fFourCC = 0;
  fMsgNewFrame = kNewFrameMessage;
  fOnNewFrame = nullptr;
  fBusy = false;
  fMessageHWND = AllocateHWnd([this](TMessage& m) { MessageWndProc(m); });
  DEV_BROADCAST_DEVICEINTERFACE_W captureDevices;
  captureDevices.dbcc_classguid = AM_KSCATEGORY_CAPTURE;
  fDeviceNotify =
      RegisterDeviceNotificationW(fMessageHWND, &captureDevices, DEVICE_NOTIFY_WINDOW_HANDLE);
  // While the main form is still being built there is no main form: the object has no owner.
  AppEvent = std::make_unique<TApplicationEvents>(Application ? Application->MainForm() : nullptr);
  AppEvent->SetOnIdle([this](TObject* sender, bool& done) { AppEventIdle(sender, done); });
  JPG = std::make_unique<TJPEGImage>();
  MemStream = std::make_unique<TMemoryStream>();
}

TVideoImage::~TVideoImage() {
  // A running capture is stopped first, so that no frame callback can reach a released object.
  if (VideoSample) VideoStop();
  fDisplayCanvas = nullptr;
  fBitmap.reset();
  if (AppEvent) {
    AppEvent->SetOnIdle(nullptr);
    AppEvent.reset();
  }
  JPG.reset();
  MemStream.reset();
  for (int slot = 2; slot >= 0; --slot) {
    if (fImagePtrSize[slot] != 0) {
      fImagePtr[slot].reset();
      fImagePtrSize[slot] = 0;
    }
  }
  UnregisterDeviceNotification(fDeviceNotify);
  DeallocateHWnd(fMessageHWND);
}

void TVideoImage::GetListOfDevices(TStringList* DeviceList) {
  if (!DeviceList) return;  // the caller's list is filled, never created here
  TStringList* list = DeviceList;
  GetListOfCaptureDevices(list);  // a failure leaves the list empty; its code is not passed on
  if (list->Count() > 0 || fVideoRunning) return;
  // No camera at all: when the device sources know why, the last failure says it.
  if (const String cause = NoCaptureDeviceCause(); !cause.empty())
    fLastFailure = TCaptureFailure{VFW_E_NOT_FOUND, DescribeNoCameraCause(String(), cause)};
}

void TVideoImage::SetDisplayCanvas(TCanvas* Canvas) {
  fDisplayCanvas = Canvas;
}

bool TVideoImage::IsPaused() const {
  return VideoSample && VideoSample->PlayState() == PS_Paused;
}

void TVideoImage::AppEventIdle(TObject*, bool& Done) {
  IdleEventTick.store(timeGetTime(), std::memory_order_relaxed);
  Done = true;
}

void TVideoImage::MessageWndProc(TMessage& Message) {
  if (Message.Msg == fMsgNewFrame) {
    HandleFrameMessage();
    return;
  }
  if (Message.Msg == WM_DEVICECHANGE && Message.WParam == DBT_DEVNODES_CHANGED &&
      fOnDeviceListChanged)
    fOnDeviceListChanged(this);
  Message.Result = DefWindowProc(fMessageHWND, Message.Msg, Message.WParam, Message.LParam);
}
