// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The system device enumerator, device monikers and their property bags.
#include "platform/dshow/device/device_enumerator.h"

#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/graph/com_enumerator.h"

// Turns the capture device list into COM objects in two stages: the enumerator wraps each entry in
// a moniker, and a moniker makes a property bag or a capture filter from its entry on request.
// Only BindToObject calls the entry's open(). Moniker and bag share the entry, so a bag outlives
// its moniker.
HRESULT SystemDeviceEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  // S_FALSE passes SUCCEEDED, so a caller has to test the returned pointer, null here, and not the
  // result alone.
  if (category != CLSID_VideoInputDeviceCategory) return S_FALSE;
  std::vector<ComPtr<IMoniker>> monikers;
  for (auto& entry : listCaptureDevices())
    monikers.emplace_back(makeComObject<DeviceMoniker>(std::move(entry)).Get());
  // An empty category hands out no enumerator at all.
  if (monikers.empty()) return S_FALSE;
  *ppEnum = makeComObject<ComEnumerator<IEnumMoniker, IMoniker>>(std::move(monikers)).Detach();
  return S_OK;
}

HRESULT DeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::unique_ptr<DeviceSource> source;
  HRESULT hr = entry_->open(&source);
  if (FAILED(hr)) return hr;
  if (!source) return E_UNEXPECTED;
  auto filter = makeComObject<CaptureFilter>(std::move(source));
  // If the filter lacks riid, the local reference is the last one, and filter and opened device go
  // on return.
  return filter->QueryInterface(riid, ppv);
}

HRESULT DeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IPropertyBag) return E_NOINTERFACE;
  return makeComObject<DevicePropertyBag>(entry_)->QueryInterface(riid, ppv);
}

HRESULT DevicePropertyBag::Read(LPCOLESTR propName, VARIANT* var, IErrorLog*) {
  if (!propName || !var) return E_POINTER;
  // The match is exact, case included; the variant is left untouched on this and the other
  // failures.
  if (std::u16string_view(propName) != u"FriendlyName") return HRESULT_VALUE_NOT_FOUND;
  std::u16string name;
  HRESULT hr = entry_->friendlyName(&name);
  if (FAILED(hr)) return hr;
  var->vt = VT_BSTR;
  var->bstrVal = std::move(name);
  return S_OK;
}
