// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Device requests: trimming, ASCII-only case folding and the name-or-position match.
#include "capture/device_request.h"

// Decides whether a device answers a request: deviceRequestMatches trims both texts, folds them to
// one case and compares them, then falls back to the position.
String trimControlChars(const String& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && s[begin] <= u' ')
    ++begin;
  while (end > begin && s[end - 1] <= u' ')
    --end;
  return s.substr(begin, end - begin);
}

String asciiUpperCase(const String& s) {
  String r = s;
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return r;
}

bool deviceRequestMatches(const String& friendlyName, int position, const String& request) {
  String wanted = trimControlChars(request);
  if (wanted.empty()) wanted = u"#1";
  if (asciiUpperCase(trimControlChars(friendlyName)) == asciiUpperCase(wanted)) return true;
  // "#3" gives 51 - 48 = 3 and so matches position 3, while "#10" has three characters and can
  // match only as a name.
  return wanted.size() == 2 && wanted[0] == u'#' && int(wanted[1]) - int(u'0') == position;
}
