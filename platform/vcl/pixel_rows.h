// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Row conversions from 24-bit blue, green, red pixels to 32-bit pixels, plain and mirrored, for
// each instruction set level.
#pragma once

#include <cstdint>

// The implementations; each writes the same bytes. kScalar runs everywhere.
enum class PixelRowPath { kScalar, kSsse3, kAvx2 };

inline constexpr PixelRowPath kAllPixelRowPaths[] = {PixelRowPath::kScalar, PixelRowPath::kSsse3,
                                                     PixelRowPath::kAvx2};

bool pixelRowPathSupported(PixelRowPath path);
const char* pixelRowPathName(PixelRowPath path);

// Converts `count` pixels of 3 bytes (blue, green, red) at `src` to 4-byte pixels at `dst`
// (blue, green, red, 0xFF: Qt's Format_RGB32). Reads exactly the 3 * count bytes of the row
// and writes exactly 4 * count bytes. The rows must not overlap.
using BgrRowToXrgbFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count);

struct BgrRowConverters {
  BgrRowToXrgbFn plain;     // dst pixel i = src pixel i
  BgrRowToXrgbFn mirrored;  // dst pixel i = src pixel count - 1 - i
  // As `plain`, writing the destination past the processor's caches where the path can
  // (AVX2: non-temporal stores): for an image this thread does not read again, such as the
  // window's, which the window system reads. Call finishStreamedRows() after the last row.
  BgrRowToXrgbFn plainStreamed;
};

// Orders the streamed rows' writes before whatever follows (handing the image over).
void finishStreamedRows();

// The converters of `path`; call them only when pixelRowPathSupported(path).
const BgrRowConverters& bgrRowConverters(PixelRowPath path);
// The converters of the fastest path this processor runs.
const BgrRowConverters& bgrRowConverters();
