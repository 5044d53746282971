// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The sample grabber callback bridge: passes each sample to the frame callback or the main window.
#pragma once

#include <memory>

#include "capture/callback_slot.h"
#include "capture/capture_types.h"
#include "platform/com/com_object.h"
#include "platform/dshow/dshow.h"
#include "platform/export.h"

// The sample message: sent to the application's main window while no frame callback is
// registered, with WPARAM the sample's size and LPARAM the address of its bytes.
inline constexpr UINT kSampleMessage = WM_USER + 2;  // 1026

// The bridge's interface type: an ISampleGrabberCB that declares its two methods again. It has
// no identifier of its own; to the grabber it is an ISampleGrabberCB.
struct TARNELO_EXPORT TSampleGrabberCBInt : ISampleGrabberCB {
  HRESULT SampleCB(double SampleTime, IMediaSample* pSample) override = 0;
  HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) override = 0;
};
TARNELO_INTERFACE_IID(TSampleGrabberCBInt, IID_ISampleGrabberCB);

// Does the work of the two callback methods and carries the registered frame callback.
//
// Threading: SampleCB and BufferCB run on the graph's streaming thread and keep no state between
// calls; CallBack.Store runs on the user-interface thread while samples arrive (see
// TVideoSampleCallBackSlot). Neither method takes a lock or allocates.
class TARNELO_EXPORT TSampleGrabberCBImpl {
 public:
  TVideoSampleCallBackSlot CallBack;  // empty until registered

  HRESULT SampleCB(double SampleTime, IMediaSample* pSample);
  HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen);

 private:
  void Deliver(PByteArray pb, LONG size, const SampleFormatTag& format);
};

// The reference-counted callback object the grabber holds; its count starts at 0 and the release
// that brings it back to 0 frees it together with its implementation object. Thread-safe as
// TSampleGrabberCBImpl is: the grabber calls it on the streaming thread.
class TARNELO_EXPORT TSampleGrabberCB : public ComObject<TSampleGrabberCBInt> {
 public:
  TSampleGrabberCB() : FSampleGrabberCB(std::make_unique<TSampleGrabberCBImpl>()) {}

  TSampleGrabberCBImpl* SampleGrabberCB() const { return FSampleGrabberCB.get(); }

  HRESULT SampleCB(double SampleTime, IMediaSample* pSample) override {
    return FSampleGrabberCB->SampleCB(SampleTime, pSample);
  }
  HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) override {
    return FSampleGrabberCB->BufferCB(SampleTime, pBuffer, BufferLen);
  }

  // A second slot that stays empty: the bridge always calls the one in FSampleGrabberCB.
  TVideoSampleCallBackSlot CallBack;

 private:
  std::unique_ptr<TSampleGrabberCBImpl> FSampleGrabberCB;
};
