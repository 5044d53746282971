// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Capture device enumeration: walking the video input category by moniker and friendly name.
#include "capture/device_enum.h"

#include <optional>

#include "capture/device_request.h"
#include "platform/com/com_api.h"
#include "platform/com/variant.h"
#include "platform/dshow/device_list_cause.h"

namespace {

String variantToText(const VARIANT& v) {
  return v.vt == VT_BSTR ? v.bstrVal : String();
}

// Reads the friendly name from a device moniker's property bag. Returns the failing call's
// result; on S_OK `name` holds the name.
HRESULT readFriendlyName(IMoniker* moniker, String& name) {
  ComPtr<IPropertyBag> bag;
  HRESULT hr =
      moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress());
  if (hr != S_OK) return hr;
  if (!bag) return E_POINTER;
  VARIANT v;
  hr = bag->Read(u"FriendlyName", &v, nullptr);
  if (hr != S_OK) return hr;
  name = variantToText(v);
  VariantClear(&v);
  return S_OK;
}

// One step of the list: the next device's friendly name, or nothing at the end of the devices
// or at the first device whose name cannot be read.
std::optional<String> ReadNextFriendlyName(IEnumMoniker* devices) {
  ComPtr<IMoniker> moniker;
  if (devices->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) != S_OK || !moniker)
    return std::nullopt;
  String name;
  if (readFriendlyName(moniker.Get(), name) != S_OK) return std::nullopt;
  return name;
}

HRESULT createVideoInputEnumerator(DWORD context, ComPtr<IEnumMoniker>& devices) {
  ComPtr<ICreateDevEnum> devEnum;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, context, IID_ICreateDevEnum,
                                devEnum.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  if (!devEnum) return E_POINTER;
  return devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory,
                                        devices.ReleaseAndGetAddressOf(), 0);
}

// The selection's walk over the devices, one moniker per step.
class DeviceSearch {
 public:
  DeviceSearch(IEnumMoniker* devices, const String& request, String& deviceSelected,
               ComPtr<IBaseFilter>* source)
      : devices_(devices), request_(request), deviceSelected_(deviceSelected), source_(source) {}

  bool found() const { return found_; }

  HRESULT TryNextDevice() {
    found_ = false;
    ComPtr<IMoniker> moniker;
    HRESULT hr = devices_->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr);
    if (hr != S_OK) return hr;
    if (!moniker) return S_FALSE;
    ++position_;  // counts every moniker fetched, readable or not
    String name;
    hr = readFriendlyName(moniker.Get(), name);
    if (hr != S_OK) return hr;
    if (!deviceRequestMatches(name, position_, request_)) return hr;
    deviceSelected_ = trimControlChars(name);
    source_->Clear();
    hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                               source_->ReleaseAndGetVoidAddress());
    found_ = hr == S_OK;
    return hr;
  }

 private:
  IEnumMoniker* devices_;
  const String& request_;
  String& deviceSelected_;
  ComPtr<IBaseFilter>* source_;
  int position_ = 0;
  bool found_ = false;
};

}  // namespace

HRESULT GetListOfCaptureDevices(TStringList*& List) {
  HRESULT hr = S_FALSE;
  if (!List) List = new TStringList();  // the caller owns it from here
  try {
    List->Clear();
  } catch (...) {
    return S_FALSE;  // the list stays as it was
  }
  ComPtr<IEnumMoniker> devices;
  hr = createVideoInputEnumerator(CLSCTX_INPROC_SERVER, devices);
  if (FAILED(hr) || !devices) return hr;
  while (std::optional<String> name = ReadNextFriendlyName(devices.Get()))
    List->Add(*name);
  return hr;
}

HRESULT SelectCaptureDevice(String Name, String& DeviceSelected, ComPtr<IBaseFilter>* Source) {
  DeviceSelected.clear();
  String request = trimControlChars(Name);
  if (request.empty()) request = u"#1";
  if (!Source) return E_POINTER;
  ComPtr<IEnumMoniker> devices;
  HRESULT hr = createVideoInputEnumerator(CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, devices);
  if (FAILED(hr)) return hr;
  if (!devices) return E_FAIL;  // the category has no devices
  DeviceSearch search(devices.Get(), request, DeviceSelected, Source);
  try {
    do {
      hr = search.TryNextDevice();
    } while (hr == S_OK && !search.found());
  } catch (...) {
    hr = E_FAIL;
  }
  return hr;
}

String NoCaptureDeviceCause() {
  return fromUtf8(lastEmptyDeviceListCause());
}
