// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The capture formats of a running camera, and the one a format and size request names.
#include "capture_formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

#include <tarnelo/platform/vcl/string_list.h>

namespace {

std::string upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for a negative char other than EOF,
  // which a byte above 0x7F can be.
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Strips the padding of short codes and renames "RGB", so that list entries and the running stream
// spell a format the same way and can be compared.
std::string codeName(std::string fourCC) {
  while (!fourCC.empty() && (fourCC.back() == ' ' || fourCC.back() == '\0'))
    fourCC.pop_back();
  return fourCC == "RGB" ? "RGB24" : fourCC;
}

}  // namespace

std::optional<CaptureFormat> parseFormatEntry(const std::string& entry) {
  // Static, so the expression is compiled only once. The two spaces before the parenthesis are
  // part of the match, and the code may have zero to four characters.
  static const std::regex pattern(R"(^(\d+)\*(\d+)  \((.{0,4})\)$)");
  std::smatch m;
  if (!std::regex_match(entry, m, pattern)) return std::nullopt;
  // The pattern ensures digits but not their number, so stoi can still throw out_of_range; such an
  // entry counts as unreadable.
  try {
    return CaptureFormat{codeName(m[3].str()), std::stoi(m[1].str()), std::stoi(m[2].str())};
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<CaptureFormat> captureFormats(TVideoImage& video) {
  TStringList entries;
  video.GetListOfSupportedVideoSizes(&entries);
  std::vector<CaptureFormat> formats;
  // An unreadable entry becomes an empty format instead of being skipped, since dropping it would
  // shift the positions of all later ones.
  for (int i = 0; i < entries.Count(); ++i)
    formats.push_back(parseFormatEntry(toUtf8(entries[i])).value_or(CaptureFormat{}));
  return formats;
}

std::string streamCode(const TVideoImage& video) {
  const DWORD fourCC = video.FourCC();
  if (fourCC == 0) return "RGB24";
  std::string code;
  // The first character sits in the lowest byte: 0x32595559 gives 'Y', 'U', 'Y', '2'.
  for (int i = 0; i < 4; ++i)
    code.push_back(static_cast<char>((fourCC >> (8 * i)) & 0xFF));
  return codeName(code);
}

std::optional<std::size_t> chooseFormat(const std::vector<CaptureFormat>& formats,
                                        const CaptureFormat& current, const std::string& code,
                                        int width, int height) {
  const bool codeAsked = !code.empty();
  // Width alone decides whether a size is asked for; with width 0 the height is ignored.
  const bool sizeAsked = width > 0;
  const std::string wantedCode = upper(codeAsked ? code : current.code);
  const auto codeMatches = [&](const CaptureFormat& f) { return upper(f.code) == wantedCode; };
  const auto sizeMatches = [&](const CaptureFormat& f, int w, int h) {
    return f.width == w && f.height == h;
  };
  const int w = sizeAsked ? width : current.width;
  const int h = sizeAsked ? height : current.height;
  auto found = std::find_if(formats.begin(), formats.end(), [&](const CaptureFormat& f) {
    return codeMatches(f) && sizeMatches(f, w, h);
  });
  // Only one part asked for: the other one may change when the camera lacks the pair.
  if (found == formats.end() && codeAsked != sizeAsked) {
    // With YUY2 640x480 running and only 1280x720 asked for, a list that has this size only as
    // MJPG yields the MJPG entry. A request for both parts, or neither, gets no such fallback.
    found = std::find_if(formats.begin(), formats.end(), [&](const CaptureFormat& f) {
      return sizeAsked ? sizeMatches(f, w, h) : codeMatches(f);
    });
  }
  if (found == formats.end()) return std::nullopt;
  return static_cast<std::size_t>(found - formats.begin());
}

std::string describeFormats(const std::vector<CaptureFormat>& formats) {
  std::string text;
  for (const CaptureFormat& f : formats) {
    if (!text.empty()) text += ", ";
    text += f.code + " " + std::to_string(f.width) + "x" + std::to_string(f.height);
  }
  return text;
}

std::string describeRates(const std::vector<double>& rates) {
  std::string text;
  std::string previous;
  for (double rate : rates) {
    // Hundredths, without trailing zeros: 30, 29.97, 7.5.
    const long long all = std::llround(rate * 100);
    std::string number = std::to_string(all / 100);
    // 29.97 becomes 2997, so "29" and ".97"; 7.5 becomes 750 and drops the last zero; 7.05 keeps
    // its inner zero.
    if (const long long hundredths = all % 100; hundredths != 0) {
      number += '.';
      number += static_cast<char>('0' + hundredths / 10);
      if (hundredths % 10 != 0) number += static_cast<char>('0' + hundredths % 10);
    }
    // Compares the text, not the doubles, so 30.001 after 30 is dropped. Only neighbours are
    // compared, so equal rates must be adjacent.
    if (number == previous) continue;
    if (!text.empty()) text += ", ";
    text += number;
    previous = number;
  }
  return text.empty() ? "n/a" : text + " fps";
}
