// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// InputPin: an input pin that receives samples (IPin + IMemInputPin) for its filter.
#pragma once

#include <functional>

#include "platform/dshow/graph/base_pin.h"

// What an input pin asks its filter. Both run on the threads their callers use:
// accept() on the user-interface thread while connecting, receive() on the streaming thread.
class InputPinOwner {
 public:
  virtual ~InputPinOwner() = default;
  virtual HRESULT acceptInput(const AM_MEDIA_TYPE& mt) const = 0;
  virtual HRESULT receiveInput(IMediaSample* sample) = 0;
  // The input pin has just been connected with `mt`; a failure undoes the connection.
  virtual HRESULT inputConnected(const AM_MEDIA_TYPE& /*mt*/) { return S_OK; }
};

class InputPin : public BasePin, public IMemInputPin {
 public:
  InputPin(BaseFilterCore* filter, InputPinOwner* owner, std::u16string name)
      : BasePin(filter, PINDIR_INPUT, std::move(name)), owner_(owner) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return BasePin::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT Receive(IMediaSample* sample) override {
    if (!sample) return E_POINTER;
    return owner_->receiveInput(sample);
  }

 protected:
  HRESULT checkMediaType(const AM_MEDIA_TYPE& mt) const override { return owner_->acceptInput(mt); }
  HRESULT completeConnect() override { return owner_->inputConnected(connectionType()); }
  bool queryPinInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IMemInputPin) return false;
    *ppv = static_cast<IMemInputPin*>(this);
    return true;
  }

 private:
  InputPinOwner* owner_;
};
