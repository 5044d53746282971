// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The connection logic shared by the runtime's pins.
#include "platform/dshow/graph/base_pin.h"

#include <algorithm>

#include "platform/dshow/graph/base_filter.h"

// Makes, records and breaks the link between two pins. An output pin's Connect tries candidate
// types through tryConnect, which calls ReceiveConnection on the other pin; both ends then hold a
// counted peer_ and their own copy of the type in mt_. Subclasses decide the details through
// checkMediaType, proposedTypes, completeConnect and breakConnect. Making or dropping a link needs
// the owning filter stopped, and each end is dropped by its own Disconnect.
BasePin::BasePin(BaseFilterCore* filter, PIN_DIRECTION direction, std::u16string name)
    : filter_(filter), direction_(direction), name_(std::move(name)) {}

BasePin::~BasePin() {
  FreeMediaType(mt_);
}

HRESULT BasePin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
  } else if (!queryPinInterface(riid, ppv)) {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// A pointer to the pin therefore keeps the whole filter alive, and the last Release can destroy
// the pin along with it.
ULONG BasePin::AddRef() {
  return filter_->identity()->AddRef();
}

ULONG BasePin::Release() {
  return filter_->identity()->Release();
}

HRESULT BasePin::tryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt) {
  HRESULT hr = checkMediaType(mt);
  // S_FALSE passes SUCCEEDED, so it is turned into an error here; otherwise Connect would take a
  // refused type for a connection.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  hr = receivePin->ReceiveConnection(this, &mt);
  if (FAILED(hr)) return hr;
  // The receiving pin has accepted by now, so each later failure has to disconnect it as well as
  // undo this end.
  peer_ = ComPtr<IPin>(receivePin);
  if (FAILED(CopyMediaType(&mt_, &mt))) {
    receivePin->Disconnect();
    peer_ = nullptr;
    return E_OUTOFMEMORY;
  }
  hr = completeConnect();
  if (FAILED(hr)) {
    receivePin->Disconnect();
    clearConnection();
  }
  return hr;
}

HRESULT BasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
  if (!receivePin) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  // A full type is tried alone; a partial one (or none) narrows what this pin proposes.
  if (pmt && pmt->formattype != GUID_NULL && pmt->majortype != GUID_NULL &&
      pmt->subtype != GUID_NULL)
    return tryConnect(receivePin, *pmt);
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  std::vector<AM_MEDIA_TYPE*> types = proposedTypes();
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  bool connected = false;
  // The loop runs on after a success because the types in the list belong to this call and each
  // must be deleted.
  for (AM_MEDIA_TYPE* t : types) {
    if (!connected && (!pmt || mediaTypeMatches(*pmt, *t))) {
      last = tryConnect(receivePin, *t);
      if (SUCCEEDED(last)) {
        connected = true;
        result = last;
      }
    }
    DeleteMediaType(t);
  }
  if (connected) return result;
  // One candidate refused: its reason says more than "no acceptable types".
  return types.size() == 1 ? last : VFW_E_CANNOT_CONNECT;
}

HRESULT BasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = checkMediaType(*pmt);
  if (hr != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  peer_ = ComPtr<IPin>(connector);
  if (FAILED(CopyMediaType(&mt_, pmt))) {
    peer_ = nullptr;
    return E_OUTOFMEMORY;
  }
  hr = completeConnect();
  if (FAILED(hr)) clearConnection();
  return hr;
}

void BasePin::clearConnection() {
  FreeMediaType(mt_);
  // Emptying mt_ after the free keeps the destructor or a second call from freeing the same format
  // block again.
  mt_ = AM_MEDIA_TYPE{};
  peer_ = nullptr;
}

HRESULT BasePin::Disconnect() {
  if (!peer_) return S_FALSE;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  // breakConnect comes first because it may still need peer_ and mt_, which clearConnection wipes.
  // The other pin is not told; the caller disconnects it separately.
  breakConnect();
  clearConnection();
  return S_OK;
}

HRESULT BasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = peer_.Get();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  if (!peer_) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &mt_);
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(nullptr);
  ComPtr<IBaseFilter> f;
  filter_->identity()->QueryInterface(IID_IBaseFilter, f.ReleaseAndGetVoidAddress());
  // The reference from QueryInterface passes to the caller through Detach, so the caller releases
  // pFilter.
  info->pFilter = f.Detach();
  info->dir = direction_;
  copyName(name_, info->achName, 128);
  return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = direction_;
  return S_OK;
}

bool mediaTypeMatches(const AM_MEDIA_TYPE& accepted, const AM_MEDIA_TYPE& mt) {
  if (accepted.majortype != GUID_NULL && accepted.majortype != mt.majortype) return false;
  if (accepted.subtype != GUID_NULL && accepted.subtype != mt.subtype) return false;
  if (accepted.formattype != GUID_NULL && accepted.formattype != mt.formattype) return false;
  return true;
}

void copyName(const std::u16string& from, OLECHAR* to, std::size_t capacity) {
  // One place is kept for the terminator: with a capacity of 128, a name of 200 characters is cut
  // to 127. A capacity of 0 would wrap around, so it must be at least 1.
  std::size_t n = std::min(from.size(), capacity - 1);
  std::copy_n(from.data(), n, to);
  to[n] = 0;
}

void BaseFilterCore::notifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  if (eventSink_) eventSink_->Notify(code, param1, param2);
}
