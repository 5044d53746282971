// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Block digits: a 5 x 7 font, drawn on the JPEG block grid and read at the blocks' centres.
#include "tests/vm/frame_number.h"

#include <array>

namespace {

// placeBox, drawFrameNumber and readFrameNumber all derive their pixel positions from these
// values, which keeps drawing and reading in step. A larger dot or glyph also enlarges the box,
// which must still fit the minimum picture size in the header.
constexpr int kDot = 16;  // pixels per font dot
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kPitch = kGlyphWidth + 1;  // dots from one digit to the next

// Rows top to bottom, the leftmost dot in the highest of five bits.
constexpr std::array<std::array<std::uint8_t, kGlyphHeight>, 10> kGlyphs = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
}};

// The white box: one dot of margin around the digits.
struct Box {
  int x, y;  // top-left pixel, on the 16-pixel grid
  // The last digit needs no gap after it, hence the -1, and the +2 is the margin on both sides: 8
  // * 6 - 1 + 2 = 49 dots, or 784 pixels, which fits the minimum width of 800.
  static constexpr int kDotsWide = kFrameNumberDigits * kPitch - 1 + 2;
  static constexpr int kDotsHigh = kGlyphHeight + 2;
};

Box placeBox(int width, int height) {
  const int x = (width - Box::kDotsWide * kDot) / 2;
  const int y = (height - Box::kDotsHigh * kDot) / 2;
  // Dividing and multiplying back rounds down to the grid: at 1280 x 720 the centred corner (248,
  // 288) becomes (240, 288).
  return {x / kDot * kDot, y / kDot * kDot};
}

bool glyphDot(int digit, int column, int row) {
  // Column 0 shifts by 4 and column 4 by 0: the top row of 1 is 0x04, so only column 2 is black.
  return (kGlyphs[digit][row] >> (kGlyphWidth - 1 - column)) & 1;
}

void fill(std::uint8_t* rgb, int width, int x0, int y0, int w, int h, std::uint8_t value) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(std::size_t(y) * width + x) * 3 + c] = value;
}

}  // namespace

void drawFrameNumber(std::uint8_t* rgb, int width, int height, std::uint32_t number) {
  if (width < kFrameNumberMinWidth || height < kFrameNumberMinHeight) return;
  const Box box = placeBox(width, height);
  fill(rgb, width, box.x, box.y, Box::kDotsWide * kDot, Box::kDotsHigh * kDot, 255);
  // Works from the last digit to the first, so 42 is drawn as 00000042 and digits beyond the
  // eighth are lost from the front.
  for (int i = kFrameNumberDigits - 1; i >= 0; --i, number /= 10) {
    const int digit = int(number % 10);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int column = 0; column < kGlyphWidth; ++column)
        if (glyphDot(digit, column, row))
          fill(rgb, width, box.x + (1 + i * kPitch + column) * kDot, box.y + (1 + row) * kDot, kDot,
               kDot, 0);
  }
}

std::optional<std::uint32_t> readFrameNumber(int width, int height,
                                             const std::function<int(int x, int y)>& brightness) {
  if (width < kFrameNumberMinWidth || height < kFrameNumberMinHeight) return std::nullopt;
  const Box box = placeBox(width, height);
  std::uint32_t number = 0;
  for (int i = 0; i < kFrameNumberDigits; ++i) {
    int found = -1;
    for (int digit = 0; digit < 10 && found < 0; ++digit) {
      bool same = true;
      for (int row = 0; row < kGlyphHeight && same; ++row)
        for (int column = 0; column < kGlyphWidth && same; ++column) {
          const int x = box.x + (1 + i * kPitch + column) * kDot + kDot / 2;
          const int y = box.y + (1 + row) * kDot + kDot / 2;
          // White dots must match as well as black ones, so a single wrong dot rules a glyph out,
          // and as the ten glyphs differ, at most one can match.
          same = (brightness(x, y) < 128) == glyphDot(digit, column, row);
        }
      if (same) found = digit;
    }
    // One unreadable digit discards the whole number, so a caller never gets a partial one.
    if (found < 0) return std::nullopt;
    number = number * 10 + std::uint32_t(found);
  }
  return number;
}
