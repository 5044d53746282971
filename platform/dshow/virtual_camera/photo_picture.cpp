// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
#include "platform/dshow/virtual_camera/photo_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/dshow/virtual_camera/test_picture.h"

namespace {

// sin over one turn in 1024 steps, scaled to ±1024.
const std::array<int, 1024>& sineTable() {
  static const std::array<int, 1024> table = [] {
    std::array<int, 1024> t{};
    for (int i = 0; i < 1024; ++i)
      t[std::size_t(i)] = int(std::lround(1024 * std::sin(i * 6.283185307179586 / 1024)));
    return t;
  }();
  return table;
}

int sine(int phase) {
  return sineTable()[std::size_t(phase & 1023)];
}

// A well-mixed 32-bit hash of a position: the noise and the texture.
std::uint32_t hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

std::uint8_t clampByte(int v) {
  return std::uint8_t(std::clamp(v, 0, 255));
}

}  // namespace

void renderPhotoPictureRgb(std::uint64_t frame, int width, int height, std::uint8_t* rgb) {
  // The scene is drawn at 1920 x 1080 scale and stretched, so every size shows the same view.
  const int scaleX = std::max(1, width), scaleY = std::max(1, height);
  const int pan = int((frame * kBarStep) % 4096);
  // Per column: the scene's x, the horizon and the terms that depend on x alone.
  struct Column {
    int sx, horizon, hillR, hillG;
  };
  std::vector<Column> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    Column& c = columns[std::size_t(x)];
    c.sx = (x + pan) * 1920 / scaleX;
    c.horizon =
        540 + (sine(c.sx / 3) * 90 + sine(c.sx + 200) * 25 + sine(c.sx * 3 + 71) * 8) / 1024;
    c.hillR = 70 + sine(c.sx / 2) / 40;
    c.hillG = 120 + sine(c.sx / 5 + 300) / 24;
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rgb + std::size_t(y) * width * 3;
    const int sy = y * 1080 / scaleY;
    // Sky: deep blue at the top to a pale haze at the horizon.
    const int skyR = 60 + sy * 150 / 1080, skyG = 110 + sy * 110 / 1080;
    const int skyB = 200 + sy * 40 / 1080;
    const int dy = sy - 260;
    for (int x = 0; x < width; ++x, row += 3) {
      const Column& c = columns[std::size_t(x)];
      const std::uint32_t h = hash(std::uint32_t(x + pan), std::uint32_t(y));
      const int noise = int(h & 15) - 8;
      int r, g, b;
      if (sy < c.horizon) {
        r = skyR;
        g = skyG;
        b = skyB;
        // A sun with a soft edge.
        const int dx = c.sx - 1400;
        const int d2 = dx * dx + dy * dy;
        if (d2 < 160 * 160) {
          const int glow = 255 - d2 * 255 / (160 * 160);
          r += glow * (255 - r) / 255;
          g += glow * (240 - g) / 255;
          b += glow * (200 - b) / 255;
        }
      } else {
        // Hills: greens and browns that change smoothly, with grass-like texture.
        const int depth = sy - c.horizon;
        const int texture = int((h >> 8) & 31) - 16 + sine(c.sx * 7 + sy * 5) / 64;
        r = c.hillR + depth * 60 / 540 + texture;
        g = c.hillG - depth * 30 / 540 + texture;
        b = 40 + depth * 20 / 540 + texture / 2;
      }
      row[0] = clampByte(r + noise);
      row[1] = clampByte(g + noise);
      row[2] = clampByte(b + noise + int((h >> 16) & 7) - 4);
    }
  }
  // The frame counter rows of the test picture, top and bottom.
  // (A picture of 2 * kCounterRows rows is nothing but the two counters.)
  std::vector<std::uint8_t> bars(std::size_t(width) * 3 * 2 * kCounterRows);
  renderTestPictureRgb(width, 2 * kCounterRows, frame, bars.data());
  const std::size_t counterBytes = std::size_t(width) * 3 * std::size_t(kCounterRows);
  std::copy_n(bars.begin(), counterBytes, rgb);
  std::copy_n(bars.end() - std::ptrdiff_t(counterBytes), counterBytes,
              rgb + std::size_t(width) * 3 * std::size_t(height) - counterBytes);
}

bool photoPictureFromEnvironment() {
  const char* value = std::getenv("TARNELO_VIRTUAL_CAMERA_PICTURE");
  return value && std::string_view(value) == "photo";
}
