// Device requests: trimming, ASCII-only case folding and the name-or-position match.
#include "capture/device_request.h"

String TrimControlChars(const String& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && s[begin] <= u' ')
    ++begin;
  while (end > begin && s[end - 1] <= u' ')
    --end;
  return s.substr(begin, end - begin);
}

String AsciiUpperCase(const String& s) {
  String r = s;
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return r;
}

bool DeviceRequestMatches(const String& friendlyName, int position, const String& request) {
  String wanted = TrimControlChars(request);
  if (wanted.empty()) wanted = u"#1";
  if (AsciiUpperCase(TrimControlChars(friendlyName)) == AsciiUpperCase(wanted)) return true;
  return wanted.size() == 2 && wanted[0] == u'#' && int(wanted[1]) - int(u'0') == position;
}
