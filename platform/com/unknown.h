// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// IUnknown and the compile-time link from an interface type to its IID.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/export.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct TARNELO_EXPORT IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are released, never deleted through an interface
};

// InterfaceIid<T>::value is the IID of interface T; declared next to each interface, at
// global scope.
template <class T>
struct InterfaceIid;

#define TARNELO_INTERFACE_IID(Interface, Iid) \
  template <>                                 \
  struct InterfaceIid<Interface> {            \
    static constexpr const IID& value = Iid;  \
  }

TARNELO_INTERFACE_IID(IUnknown, IID_IUnknown);

template <class T>
constexpr const IID& uuidof() {
  return InterfaceIid<T>::value;
}
