// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The system device enumerator (CLSID_SystemDeviceEnum) with its monikers and property bags.
#pragma once

#include <memory>

#include "platform/com/com_object.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/dshow_interfaces.h"

// Lists the devices of the registered providers (real ones first, then virtual ones) for
// CLSID_VideoInputDeviceCategory; any other category is empty. Thread-bound to the
// user-interface thread, like the monikers and bags it hands out.
class SystemDeviceEnum : public ComObject<ICreateDevEnum> {
 public:
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD flags) override;
};

// One device's moniker: BindToStorage gives its property bag, BindToObject opens it as a
// capture filter.
class DeviceMoniker : public ComObject<IMoniker> {
 public:
  explicit DeviceMoniker(std::shared_ptr<const DeviceEntry> entry) : entry_(std::move(entry)) {}
  HRESULT BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;
  HRESULT BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) override;

 private:
  std::shared_ptr<const DeviceEntry> entry_;
};

// Answers "FriendlyName" only; read-only.
class DevicePropertyBag : public ComObject<IPropertyBag> {
 public:
  explicit DevicePropertyBag(std::shared_ptr<const DeviceEntry> entry) : entry_(std::move(entry)) {}
  HRESULT Read(LPCOLESTR propName, VARIANT* var, IErrorLog* errorLog) override;
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

 private:
  std::shared_ptr<const DeviceEntry> entry_;
};
