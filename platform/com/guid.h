// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// GUID, IID and CLSID with the published 16-byte layout.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "platform/com/types.h"
#include "platform/export.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Strict weak order so GUIDs can key ordered containers.
struct TARNELO_EXPORT GuidLess {
  bool operator()(const GUID& a, const GUID& b) const;
};
struct TARNELO_EXPORT GuidHash {
  std::size_t operator()(const GUID& g) const;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry writes it.
TARNELO_EXPORT std::string guidToString(const GUID& g);
