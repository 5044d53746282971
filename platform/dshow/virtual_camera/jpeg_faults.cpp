// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Damage to Motion-JPEG frames: garbage after the end, a huge declared size, no Huffman tables.
#include "platform/dshow/virtual_camera/jpeg_faults.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kSof2 = 0xC2;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kSos = 0xDA;

// Calls `visit(offset of the 0xFF, marker, segment length with its two length bytes)` for each
// marker segment before the start of scan; stops when visit returns false. Returns false for
// data that does not begin like a JPEG.
template <class Visit>
bool forEachHeaderSegment(std::uint8_t* data, std::size_t length, Visit visit) {
  if (length < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= length && data[at] == 0xFF) {
    const std::uint8_t marker = data[at + 1];
    const std::size_t segment = std::size_t(data[at + 2]) << 8 | data[at + 3];
    if (marker == kSos || segment < 2 || at + 2 + segment > length) break;
    if (!visit(at, marker, segment)) break;
    at += 2 + segment;
  }
  return true;
}

}  // namespace

std::size_t appendGarbageAfterEnd(std::uint8_t* data, std::size_t length, std::size_t capacity) {
  const std::size_t end = std::min(capacity, length + 4096);
  for (std::size_t i = length; i < end; ++i)
    data[i] = std::uint8_t((i * 131 + 7) % 255);  // never 0xFF: no marker
  return end;
}

std::size_t declareHugePicture(std::uint8_t* data, std::size_t length) {
  forEachHeaderSegment(data, length, [&](std::size_t at, std::uint8_t marker, std::size_t) {
    if (marker < kSof0 || marker > kSof2) return true;
    // Precision byte, then height and width, big-endian.
    std::memset(data + at + 5, 0xFF, 4);
    return false;
  });
  return length;
}

std::size_t removeHuffmanTables(std::uint8_t* data, std::size_t length) {
  bool removed = true;
  while (removed) {
    removed = false;
    forEachHeaderSegment(
        data, length, [&](std::size_t at, std::uint8_t marker, std::size_t segment) {
          if (marker != kDht) return true;
          std::memmove(data + at, data + at + 2 + segment, length - at - 2 - segment);
          length -= 2 + segment;
          removed = true;
          return false;
        });
  }
  return length;
}
