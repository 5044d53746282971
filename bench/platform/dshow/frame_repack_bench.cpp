// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Benchmarks of the repacks of camera formats (NV12, NV21, UYVY, YVYU, GREY) on every path at
// three frame sizes, next to a memcpy of the camera's frame, with their ratios printed at the
// end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/frames/decoders_bench_support.h"
#include "bench/support/bench_support.h"
#include "platform/dshow/repack/frame_repack.h"

namespace {

std::vector<BYTE> randomBytes(std::size_t n) {
  std::mt19937 random(42);
  std::vector<BYTE> bytes(n);
  for (BYTE& b : bytes)
    b = static_cast<BYTE>(random());
  return bytes;
}

std::size_t frameBytes(RepackFormat f, const FrameSize& size) {
  const std::size_t w = std::size_t(size.width), h = std::size_t(size.height);
  return repackSourceBytes(f, w, h, repackRowBytes(f, w));
}

void BM_Repack(benchmark::State& state, FrameSize size, RepackFormat f, RepackPath path,
               std::string name) {
  const std::size_t w = std::size_t(size.width), h = std::size_t(size.height);
  const std::vector<BYTE> frame = randomBytes(frameBytes(f, size));
  std::vector<BYTE> sample(repackedBytes(f, w, h));
  RatioTimer timer(state, name);
  for (auto _ : state) {
    repackFrame(f, frame.data(), repackRowBytes(f, w), w, h, sample.data(), path);
    benchmark::ClobberMemory();
  }
}

// The floor: the camera's frame copied as it is.
void BM_MemcpyFrame(benchmark::State& state, FrameSize, std::size_t bytes, std::string name) {
  const std::vector<BYTE> frame = randomBytes(bytes);
  std::vector<BYTE> copy(bytes);
  RatioTimer timer(state, name);
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), bytes);
    benchmark::ClobberMemory();
  }
}

struct Registration {
  Registration() {
    for (const FrameSize& size : kFrameSizes) {
      const std::string suffix = "/" + sizeName(size);
      for (RepackFormat f : kAllRepackFormats) {
        const std::string prefix = std::string(repackFormatName(f)) + " repack";
        const std::string memcpyName =
            "memcpy of " + std::string(repackFormatName(f)) + " frame" + suffix;
        registerSized(memcpyName, size, BM_MemcpyFrame, frameBytes(f, size), memcpyName);
        for (RepackPath path : kAllRepackPaths) {
          if (!repackPathSupported(path)) continue;
          const std::string name = prefix + " " + repackPathName(path) + suffix;
          registerSized(name, size, BM_Repack, f, path, name);
          RatioReport::Get().Compare(name, memcpyName);
        }
      }
    }
  }
} registration;

}  // namespace
