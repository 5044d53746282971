// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Following a device's controls while a callback is advised.
#include "platform/dshow/device/control_watch.h"

#include <utility>

HRESULT ControlWatch::advise(std::function<void(DWORD id)> changed, DWORD* cookie) {
  if (!changed || !cookie) return E_POINTER;
  if (relay_.empty()) {
    relay_.open();
    if (HRESULT hr = start(); FAILED(hr)) {
      relay_.close();
      return hr;
    }
  }
  return relay_.add(std::move(changed), cookie);
}

HRESULT ControlWatch::unadvise(DWORD cookie) {
  if (HRESULT hr = relay_.remove(cookie); FAILED(hr)) return hr;
  if (relay_.empty()) end();
  return S_OK;
}

void ControlWatch::end() {
  stop();
  relay_.close();
}
