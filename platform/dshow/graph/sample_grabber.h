// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// SampleGrabber: the filter that shows each passing sample to a callback (CLSID_SampleGrabber).
#pragma once

#include <mutex>
#include <vector>

#include "platform/dshow/graph/base_filter.h"
#include "platform/dshow/graph/input_pin.h"

class SampleGrabber;

// The grabber's output: offers exactly the input's connection type.
class GrabberOutputPin : public BasePin {
 public:
  GrabberOutputPin(SampleGrabber* filter);
  void deliver(IMediaSample* sample) {
    if (memInput_) memInput_->Receive(sample);
  }

 protected:
  HRESULT checkMediaType(const AM_MEDIA_TYPE& mt) const override;
  std::vector<AM_MEDIA_TYPE*> proposedTypes() const override;
  HRESULT completeConnect() override;
  void breakConnect() override { memInput_ = nullptr; }

 private:
  SampleGrabber* owner_;
  IMemInputPin* memInput_ = nullptr;  // the peer's, alive while connected
};

// Passes every sample downstream after calling the callback with it.
//
// Threads: the controls (SetMediaType, SetBufferSamples, SetCallback, GetCurrentBuffer, ...)
// run on the user-interface thread; Receive runs on the upstream source's streaming thread.
// The callback pointer is swapped under callbackMutex_, and the streaming thread holds that
// lock only to take a reference, never while calling it. The buffered copy is guarded by
// bufferMutex_. bufferSamples_ is a plain on/off switch read each sample: relaxed is enough.
//
// GetCurrentBuffer answers E_INVALIDARG while buffering is off and VFW_E_WRONG_STATE while it
// is on but no sample has arrived yet. GetCurrentSample and SetOneShot are not offered
// (E_NOTIMPL).
class SampleGrabber : public BaseFilter<ISampleGrabber>, public InputPinOwner {
 public:
  SampleGrabber();
  ~SampleGrabber() override;

  HRESULT SetOneShot(BOOL oneShot) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT SetBufferSamples(BOOL bufferThem) override;
  HRESULT GetCurrentBuffer(LONG* bufferSize, LONG* buffer) override;
  HRESULT GetCurrentSample(IMediaSample** sample) override;
  HRESULT SetCallback(ISampleGrabberCB* callback, LONG whichMethod) override;

  int pinCount() const override { return 2; }
  BasePin* pin(int index) override;

  HRESULT acceptInput(const AM_MEDIA_TYPE& mt) const override;
  HRESULT receiveInput(IMediaSample* sample) override;
  HRESULT inputConnected(const AM_MEDIA_TYPE& mt) override;

  InputPin& input() { return input_; }

 private:
  InputPin input_;
  GrabberOutputPin output_;
  AM_MEDIA_TYPE accepted_{};  // only the three GUIDs are used

  std::mutex callbackMutex_;
  ComPtr<ISampleGrabberCB> callback_;
  LONG whichMethod_ = 0;

  std::atomic<bool> bufferSamples_{false};
  std::mutex bufferMutex_;
  std::vector<BYTE> buffer_;
  LONG bufferedLength_ = -1;  // -1: nothing buffered yet
};
