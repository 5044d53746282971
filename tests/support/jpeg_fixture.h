// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// JPEG pictures made in memory by libjpeg's compressor, for the tests that decode good and
// damaged Motion-JPEG frames.
#pragma once

#include <cstdint>
#include <vector>

// The colour space of the pixels given to the compressor: three bytes a pixel (R, G, B) or four
// (C, M, Y, K).
enum class JpegInput { kRgb, kCmyk };

// A baseline JPEG with the standard Huffman tables of `width` × `height` top-down pixels at
// `quality` (libjpeg's default is 75), with a restart marker after every `restartRows` MCU rows
// when that is above 0.
std::vector<std::uint8_t> compressJpeg(const std::vector<std::uint8_t>& pixels, int width,
                                       int height, JpegInput input, int quality = 75,
                                       int restartRows = 0);
