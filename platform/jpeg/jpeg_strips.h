// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Cutting one baseline JPEG with restart markers into stand-alone JPEG streams of whole MCU
// rows ("strips"), so that each can be decoded by its own decompressor. The strips' pixels
// are exactly the picture's: every restart interval starts afresh (DC predictors reset), and
// the blocks of an MCU row do not depend on other rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct JpegStrip {
  int firstMcuRow = 0;
  int mcuRows = 0;
  std::vector<std::uint8_t> stream;  // header with the strip's height, its scan data, EOI
};

// What the caller knows of the picture from libjpeg's header pass.
struct JpegScanLayout {
  int height = 0;
  int mcuHeight = 0;  // pixel rows in an MCU row
  int mcusPerRow = 0;
  int mcuRowCount = 0;
  int restartInterval = 0;    // in MCUs
  std::size_t scanStart = 0;  // where libjpeg found the scan data: the split must agree
};

// Splits the single interleaved scan of `data` into at most `maxStrips` strips of whole
// restart intervals. Empty when the stream cannot be split exactly: no restart interval, an
// interval that is not a whole number of MCU rows, restart markers missing, out of order or
// in excess, any other marker inside the scan, or no EOI right after it. The caller then
// decodes the picture whole, which reports such damage as it always has.
std::vector<JpegStrip> splitAtRestarts(const std::uint8_t* data, std::size_t size,
                                       const JpegScanLayout& layout, int maxStrips);
