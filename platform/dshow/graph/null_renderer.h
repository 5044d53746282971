// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// NullRenderer: accepts any video and drops every sample (CLSID_NullRenderer).
#pragma once

#include "platform/dshow/graph/base_filter.h"
#include "platform/dshow/graph/input_pin.h"

// Threads: Receive runs on the upstream streaming thread and only reads state().
class NullRenderer : public BaseFilter<>, public InputPinOwner {
 public:
  NullRenderer() : input_(this, this, u"In") {}

  int pinCount() const override { return 1; }
  BasePin* pin(int index) override { return index == 0 ? &input_ : nullptr; }

  HRESULT acceptInput(const AM_MEDIA_TYPE&) const override { return S_OK; }
  HRESULT receiveInput(IMediaSample*) override {
    return state() == State_Stopped ? VFW_E_WRONG_STATE : S_OK;
  }

 private:
  InputPin input_;
};
