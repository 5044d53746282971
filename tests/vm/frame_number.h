// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A frame number drawn into a test picture as large block digits, and read back from a decode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Digits drawn: numbers wrap at 10^8.
inline constexpr int kFrameNumberDigits = 8;
// The smallest picture the number fits in.
inline constexpr int kFrameNumberMinWidth = 800;
inline constexpr int kFrameNumberMinHeight = 160;

// Draws `number` black on white, centred, into a top-down R, G, B picture (into none smaller
// than the minimum). Each dot of the 5 x 7 digit font is a 16 x 16 block on the 16-pixel grid,
// so every block is whole JPEG blocks in 4:2:0 and 4:2:2 and stays black or white through
// compression.
void drawFrameNumber(std::uint8_t* rgb, int width, int height, std::uint32_t number);

// Reads the number back from a picture of the same size, given the brightness (0..255) of a
// pixel; nothing when a digit matches no glyph.
std::optional<std::uint32_t> readFrameNumber(int width, int height,
                                             const std::function<int(int x, int y)>& brightness);
