// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A minimal VARIANT: empty, or holding a string (what property bags hand out).
#pragma once

#include "platform/com/types.h"

using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  WString bstrVal;  // valid when vt is VT_BSTR
};

inline void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->bstrVal.clear();
}
inline HRESULT VariantClear(VARIANT* v) {
  VariantInit(v);
  return S_OK;
}
