// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Helpers of the decoder benchmarks: frame sizes, the bottom-up output bitmap, registration.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct FrameSize {
  int width;
  int height;
};

inline constexpr FrameSize kFrameSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

inline std::string sizeName(const FrameSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Name of the benchmark that copies a decoded frame's bytes with memcpy (decoders_bench.cpp):
// the floor every decoder is compared with.
inline std::string memcpyOutputName(const FrameSize& size) {
  return "memcpy of output/" + sizeName(size);
}

// The decoders' target: 24 bits per pixel, blue, green, red, rows padded to four bytes, stored
// bottom-up (the top row lies last in memory).
struct BottomUpBitmap {
  BottomUpBitmap(int w, int h)
      : width(w), height(h), rowBytes((3 * w + 3) / 4 * 4), pixels(rowBytes * h) {}

  std::uint8_t* topRow() { return pixels.data() + (height - 1) * rowBytes; }
  std::ptrdiff_t stride() const { return -rowBytes; }

  int width;
  int height;
  std::ptrdiff_t rowBytes;
  std::vector<std::uint8_t> pixels;
};

// The largest difference of one channel of one pixel between two bitmaps of the same size.
inline int maxChannelDifference(const BottomUpBitmap& a, const BottomUpBitmap& b) {
  int largest = 0;
  for (int r = 0; r < a.height; ++r) {
    const std::uint8_t* rowA = a.pixels.data() + r * a.rowBytes;
    const std::uint8_t* rowB = b.pixels.data() + r * b.rowBytes;
    for (int i = 0; i < 3 * a.width; ++i)
      largest = std::max(largest, std::abs(rowA[i] - rowB[i]));
  }
  return largest;
}

// Registers `function(state, size, args...)` as benchmark `name`, timed in real milliseconds.
template <typename Function, typename... Args>
void registerSized(const std::string& name, FrameSize size, Function function, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [=](benchmark::State& state) { function(state, size, args...); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
