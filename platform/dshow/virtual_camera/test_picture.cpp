// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera's test picture and its conversion into every uncompressed format.
#include "platform/dshow/virtual_camera/test_picture.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

std::uint8_t clamp(int v) {
  return std::uint8_t(std::clamp(v, 0, 255));
}

Rgb brighten(Rgb c, int b) {
  return Rgb{clamp(c.r + b), clamp(c.g + b), clamp(c.b + b)};
}

Yuv toYuv(Rgb c, int brightness) {
  Yuv y = rgbToYuv(c);
  y.y = clamp(y.y + brightness);
  return y;
}

// Which kind of row y is: 0 top counter, 1 bars, 2 bottom counter.
int rowKind(int height, int y) {
  if (y < kCounterRows) return 0;
  if (y >= height - kCounterRows) return 2;
  return 1;
}

Rgb rowPixel(int width, std::uint64_t frame, int kind, int x) {
  if (kind == 1) {
    const int barWidth = std::max(1, width / 8);
    const std::uint64_t shift = (frame * kBarStep) % std::uint64_t(width);
    const int bar = int(((std::uint64_t(x) + shift) / std::uint64_t(barWidth)) % 8);
    return kBars[bar];
  }
  const std::uint32_t value = kind == 0 ? std::uint32_t(frame) : ~std::uint32_t(frame);
  const int cell = std::max(1, width / 32);
  const int index = x / cell;
  if (index >= 32) return kBlack;
  return ((value >> (31 - index)) & 1) ? kWhite : kBlack;
}

// One row of the picture (brightness applied) as Rgb values.
void pictureRow(int width, std::uint64_t frame, int kind, int brightness, Rgb* row) {
  for (int x = 0; x < width; ++x)
    row[x] = brighten(rowPixel(width, frame, kind, x), brightness);
}

struct PlaneLayout {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
};

PlaneLayout planes(const VideoFormat& f, std::uint8_t* out) {
  const std::size_t ySize = std::size_t(f.width) * f.height;
  const std::size_t cSize = ySize / 4;
  PlaneLayout p{out, out + ySize, out + ySize + cSize};
  if (f.compression == kYv12) std::swap(p.u, p.v);
  return p;
}

bool isPlanar(const VideoFormat& f) {
  return f.compression == kI420 || f.compression == kIyuv || f.compression == kYv12;
}

bool isPacked(const VideoFormat& f) {
  return f.compression == kYuy2 || f.compression == kYunv || f.compression == kYuyv;
}

// Writes one picture row (Rgb values, brightness not yet applied) at picture row y.
// `rgbRowBrightened` holds RGB with brightness applied (used for RGB24); the YUV paths apply
// brightness to Y themselves, so they take the raw colours.
void writeRow(const VideoFormat& f, int y, const Rgb* raw, int brightness, std::uint8_t* out) {
  const int w = f.width;
  if (f.compression == kRgb24) {
    std::uint8_t* row = out + std::size_t(rgb24Stride(w)) * std::size_t(f.height - 1 - y);
    for (int x = 0; x < w; ++x) {
      Rgb c = brighten(raw[x], brightness);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
    return;
  }
  if (isPlanar(f)) {
    PlaneLayout p = planes(f, out);
    std::uint8_t* yRow = p.y + std::size_t(w) * y;
    for (int x = 0; x < w; ++x)
      yRow[x] = toYuv(raw[x], brightness).y;
    if (y % 2 == 0) {
      std::uint8_t* uRow = p.u + std::size_t(w / 2) * (y / 2);
      std::uint8_t* vRow = p.v + std::size_t(w / 2) * (y / 2);
      for (int x = 0; x < w / 2; ++x) {
        Yuv c = rgbToYuv(raw[2 * x]);
        uRow[x] = c.u;
        vRow[x] = c.v;
      }
    }
    return;
  }
  if (isPacked(f)) {
    std::uint8_t* row = out + std::size_t(w) * 2 * y;
    for (int x = 0; x + 1 < w; x += 2) {
      Yuv a = toYuv(raw[x], brightness);
      Yuv b = toYuv(raw[x + 1], brightness);
      row[2 * x] = a.y;
      row[2 * x + 1] = a.u;
      row[2 * x + 2] = b.y;
      row[2 * x + 3] = a.v;
    }
  }
}

// Copies picture row `from` onto picture row `to` in the frame's layout (rows of one kind are
// identical, and so are their chroma rows when both rows are even or both odd).
void copyRow(const VideoFormat& f, int from, int to, std::uint8_t* out) {
  const int w = f.width;
  if (f.compression == kRgb24) {
    const std::size_t stride = std::size_t(rgb24Stride(w));
    std::memcpy(out + stride * std::size_t(f.height - 1 - to),
                out + stride * std::size_t(f.height - 1 - from), stride);
  } else if (isPlanar(f)) {
    PlaneLayout p = planes(f, out);
    std::memcpy(p.y + std::size_t(w) * to, p.y + std::size_t(w) * from, std::size_t(w));
    if (to % 2 == 0 && from % 2 == 0) {
      const std::size_t cw = std::size_t(w / 2);
      std::memcpy(p.u + cw * (to / 2), p.u + cw * (from / 2), cw);
      std::memcpy(p.v + cw * (to / 2), p.v + cw * (from / 2), cw);
    }
  } else if (isPacked(f)) {
    const std::size_t stride = std::size_t(w) * 2;
    std::memcpy(out + stride * to, out + stride * from, stride);
  }
}

}  // namespace

Yuv rgbToYuv(Rgb c) {
  const int r = c.r, g = c.g, b = c.b;
  return Yuv{clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
             clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
             clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

Rgb testPicturePixel(int width, int height, std::uint64_t frame, int x, int y) {
  return rowPixel(width, frame, rowKind(height, y), x);
}

void renderTestPictureRgb(int width, int height, std::uint64_t frame, std::uint8_t* rgb) {
  std::vector<Rgb> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const int kind = rowKind(height, y);
    if (y == 0 || kind != rowKind(height, y - 1)) pictureRow(width, frame, kind, 0, row.data());
    std::memcpy(rgb + std::size_t(y) * width * 3, row.data(), std::size_t(width) * 3);
  }
}

void convertRgbPicture(const std::uint8_t* rgb, const VideoFormat& format, int brightness,
                       std::uint8_t* out) {
  // Reused across frames: the virtual camera converts a custom picture on every frame.
  thread_local std::vector<Rgb> row;
  row.resize(std::size_t(format.width));
  for (int y = 0; y < format.height; ++y) {
    std::memcpy(row.data(), rgb + std::size_t(y) * format.width * 3, std::size_t(format.width) * 3);
    writeRow(format, y, row.data(), brightness, out);
  }
}

void renderTestFrame(const VideoFormat& format, std::uint64_t frame, int brightness,
                     std::uint8_t* out) {
  // Rows of one kind are identical: each kind is computed once, then copied.
  thread_local std::vector<Rgb> row;
  row.resize(std::size_t(format.width));
  const int h = format.height;
  int firstOfKind[3] = {-1, -1, -1};
  int firstOddOfKind[3] = {-1, -1, -1};
  for (int y = 0; y < h; ++y) {
    const int kind = rowKind(h, y);
    int& source = (y % 2 == 0) ? firstOfKind[kind] : firstOddOfKind[kind];
    if (source < 0) {
      pictureRow(format.width, frame, kind, 0, row.data());
      writeRow(format, y, row.data(), brightness, out);
      source = y;
    } else {
      copyRow(format, source, y, out);
    }
  }
}

namespace {

// Decodes 32 cells of a row given each cell's luminance-like level; nullopt if unclear.
template <class Level>
std::optional<std::uint32_t> readCells(int width, Level level) {
  const int cell = std::max(1, width / 32);
  std::uint32_t value = 0;
  for (int i = 0; i < 32; ++i) {
    const int v = level(i * cell + cell / 2);
    // Black and white stay below 100 and above 160 at any brightness; JPEG ringing settles
    // before a cell's middle.
    if (v >= 100 && v <= 160) return std::nullopt;
    value = (value << 1) | (v > 160 ? 1u : 0u);
  }
  return value;
}

std::optional<std::uint32_t> agree(std::optional<std::uint32_t> top,
                                   std::optional<std::uint32_t> bottom) {
  if (!top || !bottom || *top != ~*bottom) return std::nullopt;
  return top;
}

}  // namespace

std::optional<std::uint32_t> readTestFrameCounter(const VideoFormat& f, const std::uint8_t* data,
                                                  std::size_t size) {
  if (!data || size < f.imageSize || f.width < 32 || f.height < 2 * kCounterRows)
    return std::nullopt;
  const int w = f.width;
  const int midTop = kCounterRows / 2;
  const int midBottom = f.height - kCounterRows / 2;
  auto read = [&](int y) -> std::optional<std::uint32_t> {
    if (f.compression == kRgb24) {
      const std::uint8_t* row = data + std::size_t(rgb24Stride(w)) * std::size_t(f.height - 1 - y);
      return readCells(w, [&](int x) { return int(row[3 * x + 1]); });
    }
    if (isPlanar(f)) {
      const std::uint8_t* row = data + std::size_t(w) * y;
      return readCells(w, [&](int x) { return int(row[x]); });
    }
    if (isPacked(f)) {
      const std::uint8_t* row = data + std::size_t(w) * 2 * y;
      return readCells(w, [&](int x) { return int(row[2 * x]); });
    }
    return std::nullopt;
  };
  return agree(read(midTop), read(midBottom));
}

std::optional<std::uint32_t> readRgbFrameCounter(int width, int height, const std::uint8_t* rgb) {
  if (!rgb || width < 32 || height < 2 * kCounterRows) return std::nullopt;
  auto read = [&](int y) {
    const std::uint8_t* row = rgb + std::size_t(y) * width * 3;
    return readCells(width, [&](int x) { return int(row[3 * x + 1]); });
  };
  return agree(read(kCounterRows / 2), read(height - kCounterRows / 2));
}
