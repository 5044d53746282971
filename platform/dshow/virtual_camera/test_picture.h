// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera's test picture: a pure function of the frame number, in every format.
//
// The picture, top row first, W × H pixels (W and H even):
//  - rows 0..7: the frame counter n (32 bits, most significant first) in 32 cells of W / 32
//    pixels each, white for a one, black for a zero (pixels right of the last cell are black);
//  - rows H-8..H-1: the same for the bitwise complement of n, so a frame whose top and bottom
//    come from different frames is seen;
//  - every other row: eight vertical colour bars of W / 8 pixels (white, yellow, cyan, green,
//    magenta, red, blue, black) that scroll left by kBarStep pixels per frame.
// Brightness b (−64..64) is added to each of R, G and B (RGB24, MJPG source) or to Y (YUV
// formats), clamped to 0..255. YUV values come from the RGB ones with the integer BT.601
// studio-range formulas below; a 2×2 (planar) or 2×1 (packed) block takes the chroma of its
// top-left pixel. RGB24 frames are stored bottom-up (the last row in memory is the top row).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dshow/video_format.h"

inline constexpr int kBarStep = 4;
inline constexpr int kCounterRows = 8;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Yuv {
  std::uint8_t y = 0, u = 0, v = 0;
};

// BT.601 studio range: Y = ((66R + 129G + 25B + 128) >> 8) + 16, U and V likewise.
Yuv rgbToYuv(Rgb c);

// The test picture's pixel (x, y from the top) of frame `frame`, before brightness.
Rgb testPicturePixel(int width, int height, std::uint64_t frame, int x, int y);

// The whole picture, top-down, three bytes R, G, B per pixel, no padding.
void renderTestPictureRgb(int width, int height, std::uint64_t frame, std::uint8_t* rgb);

// Converts a top-down R, G, B picture into an uncompressed `format` (RGB24 or a YUV code),
// applying brightness. `out` holds format.imageSize bytes.
void convertRgbPicture(const std::uint8_t* rgb, const VideoFormat& format, int brightness,
                       std::uint8_t* out);

// Frame `frame` of the test picture in an uncompressed `format`: the same bytes as
// convertRgbPicture of renderTestPictureRgb, written row by row without the intermediate
// picture (fast enough for 1920 × 1080 at hundreds of frames per second).
void renderTestFrame(const VideoFormat& format, std::uint64_t frame, int brightness,
                     std::uint8_t* out);

// Reads the frame counter back from an uncompressed frame of the test picture: nullopt when
// the top and bottom counters disagree (a torn frame) or the cells are not clearly black or
// white.
std::optional<std::uint32_t> readTestFrameCounter(const VideoFormat& format,
                                                  const std::uint8_t* data, std::size_t size);
// The same for a top-down R, G, B picture (a decoded Motion-JPEG frame, say).
std::optional<std::uint32_t> readRgbFrameCounter(int width, int height, const std::uint8_t* rgb);
