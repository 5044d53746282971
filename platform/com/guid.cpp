// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// GUID ordering, hashing and formatting.
#include "platform/com/guid.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

bool GuidLess::operator()(const GUID& a, const GUID& b) const {
  // Compares bytes in memory order, not numerically: on a little-endian machine Data1 0x100 sorts
  // before 0x1.
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

std::size_t GuidHash::operator()(const GUID& g) const {
  // The explicit length keeps zero bytes in the hash.
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(&g), sizeof(GUID)));
}

std::string guidToString(const GUID& g) {
  // Braces, 32 digits and 4 hyphens make 38 characters, 39 with the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}
