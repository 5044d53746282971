// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The sample grabber filter.
#include "platform/dshow/graph/sample_grabber.h"

#include <cstring>

GrabberOutputPin::GrabberOutputPin(SampleGrabber* filter)
    : BasePin(filter, PINDIR_OUTPUT, u"Output"), owner_(filter) {}

HRESULT GrabberOutputPin::checkMediaType(const AM_MEDIA_TYPE& mt) const {
  const InputPin& in = owner_->input();
  if (!in.isConnected()) return VFW_E_NOT_CONNECTED;
  const AM_MEDIA_TYPE& inType = in.connectionType();
  return inType.majortype == mt.majortype && inType.subtype == mt.subtype &&
                 inType.formattype == mt.formattype
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<AM_MEDIA_TYPE*> GrabberOutputPin::proposedTypes() const {
  std::vector<AM_MEDIA_TYPE*> types;
  const InputPin& in = owner_->input();
  if (in.isConnected())
    if (AM_MEDIA_TYPE* mt = CreateMediaType(&in.connectionType())) types.push_back(mt);
  return types;
}

HRESULT GrabberOutputPin::completeConnect() {
  ComPtr<IMemInputPin> input;
  if (FAILED(peer()->QueryInterface(IID_IMemInputPin, input.ReleaseAndGetVoidAddress())))
    return E_NOINTERFACE;
  memInput_ = input.Get();
  return S_OK;
}

SampleGrabber::SampleGrabber() : input_(this, this, u"Input"), output_(this) {}

SampleGrabber::~SampleGrabber() {
  FreeMediaType(accepted_);
}

BasePin* SampleGrabber::pin(int index) {
  if (index == 0) return &input_;
  if (index == 1) return &output_;
  return nullptr;
}

HRESULT SampleGrabber::SetOneShot(BOOL) {
  return E_NOTIMPL;
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  accepted_ = AM_MEDIA_TYPE{};
  accepted_.majortype = type->majortype;
  accepted_.subtype = type->subtype;
  accepted_.formattype = type->formattype;
  return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!input_.isConnected()) return VFW_E_NOT_CONNECTED;
  return CopyMediaType(type, &input_.connectionType());
}

HRESULT SampleGrabber::SetBufferSamples(BOOL bufferThem) {
  bufferSamples_.store(bufferThem != FALSE, std::memory_order_relaxed);
  return S_OK;
}

HRESULT SampleGrabber::GetCurrentBuffer(LONG* bufferSize, LONG* buffer) {
  if (!bufferSize) return E_POINTER;
  if (!bufferSamples_.load(std::memory_order_relaxed)) return E_INVALIDARG;
  if (!input_.isConnected()) return VFW_E_NOT_CONNECTED;
  std::lock_guard lock(bufferMutex_);
  if (bufferedLength_ < 0) return VFW_E_WRONG_STATE;
  if (!buffer) {
    *bufferSize = bufferedLength_;
    return S_OK;
  }
  if (*bufferSize < bufferedLength_) return E_OUTOFMEMORY;
  std::memcpy(buffer, buffer_.data(), std::size_t(bufferedLength_));
  *bufferSize = bufferedLength_;
  return S_OK;
}

HRESULT SampleGrabber::GetCurrentSample(IMediaSample** sample) {
  if (sample) *sample = nullptr;
  return E_NOTIMPL;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, LONG whichMethod) {
  if (whichMethod != 0 && whichMethod != 1) return E_INVALIDARG;
  ComPtr<ISampleGrabberCB> old;
  {
    std::lock_guard lock(callbackMutex_);
    old = std::move(callback_);
    callback_ = ComPtr<ISampleGrabberCB>(callback);
    whichMethod_ = whichMethod;
  }
  return S_OK;  // `old` is released outside the lock
}

HRESULT SampleGrabber::acceptInput(const AM_MEDIA_TYPE& mt) const {
  return mediaTypeMatches(accepted_, mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SampleGrabber::inputConnected(const AM_MEDIA_TYPE& mt) {
  {
    std::lock_guard lock(bufferMutex_);
    // Room for a whole sample of the new connection, so buffering does not allocate per frame.
    if (buffer_.size() < mt.lSampleSize) buffer_.resize(mt.lSampleSize);
    bufferedLength_ = -1;
  }
  // A new input format travels on: reconnect the output with it.
  if (!output_.isConnected()) return S_OK;
  const AM_MEDIA_TYPE& outType = output_.connectionType();
  if (outType.subtype == mt.subtype && outType.cbFormat == mt.cbFormat &&
      (mt.cbFormat == 0 || std::memcmp(outType.pbFormat, mt.pbFormat, mt.cbFormat) == 0))
    return S_OK;
  ComPtr<IPin> peer(output_.peer());
  output_.Disconnect();
  peer->Disconnect();
  return output_.Connect(peer.Get(), nullptr);
}

HRESULT SampleGrabber::receiveInput(IMediaSample* sample) {
  if (state() == State_Stopped) return VFW_E_WRONG_STATE;
  if (bufferSamples_.load(std::memory_order_relaxed)) {
    BYTE* data = nullptr;
    LONG length = sample->GetActualDataLength();
    if (SUCCEEDED(sample->GetPointer(&data)) && length >= 0) {
      std::lock_guard lock(bufferMutex_);
      // Grows only for a sample larger than the connection announced.
      if (buffer_.size() < std::size_t(length)) buffer_.resize(std::size_t(length));
      if (length > 0) std::memcpy(buffer_.data(), data, std::size_t(length));
      bufferedLength_ = length;
    }
  }
  ComPtr<ISampleGrabberCB> callback;
  LONG which;
  {
    std::lock_guard lock(callbackMutex_);
    callback = callback_;
    which = whichMethod_;
  }
  if (callback) {
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    const double seconds = double(start) / 1e7;
    if (which == 0) {
      callback->SampleCB(seconds, sample);
    } else {
      BYTE* data = nullptr;
      if (SUCCEEDED(sample->GetPointer(&data)))
        callback->BufferCB(seconds, data, sample->GetActualDataLength());
    }
  }
  output_.deliver(sample);
  return S_OK;
}
