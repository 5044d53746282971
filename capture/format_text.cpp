// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Capture format texts: the FourCC characters of a subtype and the text of a format entry.
#include "capture/format_text.h"

#include <cstring>
#include <string>

std::array<char16_t, 4> fourCCOfSubtype(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return {u'R', u'G', u'B', u' '};
  BYTE bytes[4];
  std::memcpy(bytes, &subtype, sizeof bytes);
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

namespace {

String decimal(std::int32_t v) {
  std::string s = std::to_string(v);
  return String(s.begin(), s.end());
}

}  // namespace

String formatInfoText(const TFormatInfo& info) {
  String text = decimal(info.Width) + u"*" + decimal(info.Height) + u"  (";
  for (char16_t c : info.FourCC) {
    if (c == 0) break;
    text += c;
  }
  return text + u")";
}
