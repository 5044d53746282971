// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
#include "platform/jpeg/jpeg_strips.h"

#include <algorithm>

namespace {

// Cuts a JPEG at its restart markers by copying bytes, without decoding the entropy-coded data.
// parseHeader locates the frame height and the start of the scan, findMarkers lists the restart
// markers and the closing EOI, and splitAtRestarts groups the intervals between them into strips,
// each led by a copy of the header with its height patched. When the bytes disagree with the
// caller's layout, the result is empty rather than a partial split.
constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kRst0 = 0xD0;

// C4, C8 and CC fall inside the range but are DHT, JPG and DAC, which carry no picture height.
bool isStartOfFrame(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

struct Header {
  std::size_t heightAt = 0;  // offset of the frame header's 16-bit height
  std::size_t scanAt = 0;    // first byte of the entropy-coded data
};

// Walks the marker segments up to the first start of scan.
bool parseHeader(const std::uint8_t* d, std::size_t size, Header* h) {
  if (size < 4 || d[0] != 0xFF || d[1] != kSoi) return false;
  std::size_t at = 2;
  bool frameSeen = false;
  while (at + 4 <= size) {
    if (d[at] != 0xFF) return false;
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = std::size_t(d[at + 2]) << 8 | d[at + 3];
    // The length counts its own two bytes, so less than 2 is malformed; the second test keeps the
    // whole segment inside the data.
    if (length < 2 || at + 2 + length > size) return false;
    if (isStartOfFrame(marker)) {
      if (length < 8) return false;
      // From the 0xFF: marker 2 bytes, length 2, precision 1, so the height is at offset 5.
      h->heightAt = at + 5;
      frameSeen = true;
    }
    if (marker == kSos) {
      h->scanAt = at + 2 + length;
      return frameSeen;
    }
    at += 2 + length;
  }
  return false;
}

// Offsets of the scan's restart markers, and of the EOI that must end it.
bool findMarkers(const std::uint8_t* d, std::size_t size, std::size_t from,
                 std::vector<std::size_t>* restarts, std::size_t* eoi) {
  for (std::size_t at = from; at + 1 < size; ++at) {
    if (d[at] != 0xFF) continue;
    std::size_t next = at + 1;
    while (next < size && d[next] == 0xFF)
      ++next;  // fill bytes
    if (next >= size) return false;
    const std::uint8_t m = d[next];
    // FF 00 is a stuffed data byte, not a marker.
    if (m == 0x00) {
      at = next;
      continue;
    }
    if (m == kEoi) {
      if (next != at + 1) return false;
      *eoi = at;
      return true;
    }
    if (m < kRst0 || m > kRst0 + 7 || next != at + 1) return false;
    // Restart numbers cycle through 0 to 7, so the count found so far predicts the next: after
    // nine markers the tenth must be RST1.
    if (m != kRst0 + (restarts->size() & 7)) return false;
    restarts->push_back(at);
    at = next;
  }
  return false;
}

}  // namespace

std::vector<JpegStrip> splitAtRestarts(const std::uint8_t* data, std::size_t size,
                                       const JpegScanLayout& layout, int maxStrips) {
  if (layout.restartInterval <= 0 || layout.mcusPerRow <= 0 ||
      layout.restartInterval % layout.mcusPerRow != 0 || maxStrips < 2)
    return {};
  const int rowsPerInterval = layout.restartInterval / layout.mcusPerRow;
  // Rounds up because the last interval may be short: 17 MCU rows at 4 per interval give 5
  // intervals, with 4 markers between them.
  const int intervals = (layout.mcuRowCount + rowsPerInterval - 1) / rowsPerInterval;
  if (intervals < 2) return {};
  Header header;
  if (!parseHeader(data, size, &header) || header.scanAt != layout.scanStart) return {};
  std::vector<std::size_t> restarts;
  std::size_t eoi = 0;
  if (!findMarkers(data, size, header.scanAt, &restarts, &eoi) ||
      restarts.size() != std::size_t(intervals - 1))
    return {};

  const int stripCount = std::min(maxStrips, intervals);
  std::vector<JpegStrip> strips(static_cast<std::size_t>(stripCount));
  // Each recorded offset is that of the marker's 0xFF, so the interval's data begins 2 bytes
  // later.
  auto intervalStart = [&](int k) { return k == 0 ? header.scanAt : restarts[k - 1] + 2; };
  auto intervalEnd = [&](int k) { return k == intervals - 1 ? eoi : restarts[k]; };
  for (int s = 0; s < stripCount; ++s) {
    // Spreads the intervals evenly: 5 in 3 strips give [0,1), [1,3) and [3,5). No strip is empty
    // because stripCount never exceeds intervals.
    const int first = intervals * s / stripCount;
    const int end = intervals * (s + 1) / stripCount;
    JpegStrip& strip = strips[std::size_t(s)];
    strip.firstMcuRow = first * rowsPerInterval;
    strip.mcuRows = std::min(end * rowsPerInterval, layout.mcuRowCount) - strip.firstMcuRow;
    // The last MCU row may reach below the picture: with height 100 and 16-pixel rows, a strip of
    // rows 4 to 6 gets min(48, 36) = 36.
    const int height = std::min(strip.mcuRows * layout.mcuHeight,
                                layout.height - strip.firstMcuRow * layout.mcuHeight);
    const std::size_t from = intervalStart(first), to = intervalEnd(end - 1);
    std::vector<std::uint8_t>& out = strip.stream;
    out.reserve(header.scanAt + (to - from) + 2);
    out.assign(data, data + header.scanAt);
    out[header.heightAt] = std::uint8_t(height >> 8);
    out[header.heightAt + 1] = std::uint8_t(height);
    out.insert(out.end(), data + from, data + to);
    // Restart markers count from zero again in each strip.
    for (int k = first; k < end - 1; ++k)
      out[header.scanAt + (restarts[std::size_t(k)] - from) + 1] =
          std::uint8_t(kRst0 + ((k - first) & 7));
    out.push_back(0xFF);
    out.push_back(kEoi);
  }
  return strips;
}
