// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// BasePin: the connection logic shared by the runtime's pins (IPin).
#pragma once

#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow_interfaces.h"

class BaseFilterCore;

// A pin lives inside its filter and counts references on the filter. Connections are made
// and broken on the user-interface thread while the filter is stopped; the streaming thread
// only reads what they set up (the thread is started after, and joined before, any change).
class BasePin : public IPin {
 public:
  BasePin(BaseFilterCore* filter, PIN_DIRECTION direction, std::u16string name);
  virtual ~BasePin();
  BasePin(const BasePin&) = delete;
  BasePin& operator=(const BasePin&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;

  bool isConnected() const { return bool(peer_); }
  IPin* peer() const { return peer_.Get(); }
  const AM_MEDIA_TYPE& connectionType() const { return mt_; }
  const std::u16string& name() const { return name_; }
  PIN_DIRECTION direction() const { return direction_; }

 protected:
  // S_OK when the pin accepts `mt` for a connection; an error code otherwise.
  virtual HRESULT checkMediaType(const AM_MEDIA_TYPE& mt) const = 0;
  // Output pins: the types offered, in order of preference.
  virtual std::vector<AM_MEDIA_TYPE*> proposedTypes() const { return {}; }
  // Called once a connection with `peer_` and `mt_` is made; a failure undoes it.
  virtual HRESULT completeConnect() { return S_OK; }
  // Called before a connection is dropped.
  virtual void breakConnect() {}
  // Interfaces beyond IPin (IMemInputPin, IAMStreamConfig, ...).
  virtual bool queryPinInterface(REFIID, void**) { return false; }

  BaseFilterCore* filter() const { return filter_; }

 private:
  HRESULT tryConnect(IPin* receivePin, const AM_MEDIA_TYPE& mt);
  void clearConnection();

  BaseFilterCore* filter_;
  PIN_DIRECTION direction_;
  std::u16string name_;
  ComPtr<IPin> peer_;
  AM_MEDIA_TYPE mt_{};
};

// True when `accepted` (a partial type: GUID_NULL fields match anything) matches `mt`.
bool mediaTypeMatches(const AM_MEDIA_TYPE& accepted, const AM_MEDIA_TYPE& mt);

// Copies a null-terminated name into a fixed OLECHAR array, truncating.
void copyName(const std::u16string& from, OLECHAR* to, std::size_t capacity);
