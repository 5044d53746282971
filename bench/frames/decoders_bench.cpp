// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Benchmarks of the YUV frame decoders (I420 and YUY2, every path) at three frame sizes, next to
// libyuv, FFmpeg's swscale and a memcpy of the output, with their ratios printed at the end.
#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/frames/decoders_bench_support.h"
#include "bench/support/bench_support.h"
#include "frames/yuv_convert.h"
#include "frames/yuv_tables.h"

namespace {

// I420 stores a full-size Y plane, then U and V planes of a quarter of that size each; YUY2
// interleaves Y, U, Y, V in a single plane. That is why each library call below sets up its
// pointers and strides separately for the two.
enum class Format { kI420, kYUY2 };

const char* formatName(Format f) {
  return f == Format::kI420 ? "I420" : "YUY2";
}

// Rows carry no padding: 640 x 480 takes 460800 bytes as I420 and 614400 as YUY2.
std::size_t frameBytes(Format f, int w, int h) {
  return f == Format::kI420 ? static_cast<std::size_t>(w * h * 3 / 2)
                            : static_cast<std::size_t>(w * h * 2);
}

// The seed is fixed, so every benchmark of one format and size decodes the same bytes and their
// times can be compared.
std::vector<BYTE> randomFrame(std::size_t n) {
  std::mt19937 random(42);
  std::vector<BYTE> bytes(n);
  for (BYTE& b : bytes)
    b = static_cast<BYTE>(random());
  return bytes;
}

// Built on the first call and shared afterwards, so later decodes don't pay for preparing the
// tables again. Both formats use them.
const TYUVTables& preparedTables() {
  static const TYUVTables tables = [] {
    TYUVTables t{};
    PrepareYUY2Tables(t);
    return t;
  }();
  return tables;
}

// Both calls start at the top row, which lies last in memory, and the negative stride leads each
// following row towards the start of the buffer.
void decodeOurs(Format f, YuvPath path, const std::vector<BYTE>& frame, BottomUpBitmap& out) {
  if (f == Format::kI420) {
    unpackI420Frame(preparedTables(), frame.data(), out.width, out.height, false, out.topRow(),
                    out.stride(), path);
  } else {
    unpackYUY2Frame(preparedTables(), frame.data(), out.width, out.height, out.topRow(),
                    out.stride(), path);
  }
}

// Records, as counter "maxdiff", the largest difference of one channel between `out` and our
// table-driven picture of the same frame: the libraries round their coefficients differently,
// and a large value would mean that a call was set up wrongly.
void recordDifference(benchmark::State& state, Format f, const std::vector<BYTE>& frame,
                      const BottomUpBitmap& out) {
  // The reference is decoded by the scalar path whatever is being measured. Callers do this before
  // they create their timer, so the extra decode is not counted.
  BottomUpBitmap ours(out.width, out.height);
  decodeOurs(f, YuvPath::kScalar, frame, ours);
  state.counters["maxdiff"] = maxChannelDifference(ours, out);
}

// The frame and bitmap are allocated before the loop, and ClobberMemory keeps the compiler from
// dropping writes to a picture that nothing reads.
void BM_Ours(benchmark::State& state, FrameSize size, Format f, YuvPath path, std::string name) {
  const int w = size.width;
  const int h = size.height;
  const std::vector<BYTE> frame = randomFrame(frameBytes(f, w, h));
  BottomUpBitmap out(w, h);
  RatioTimer timer(state, name);
  for (auto _ : state) {
    decodeOurs(f, path, frame, out);
    benchmark::ClobberMemory();
  }
}

// libyuv with the instruction sets of `level` and older: its AVX2 rows for "avx2" (it has no
// AVX-512 rows for these conversions), its SSSE3 rows for "ssse3".
int libyuvCpuMask(const std::string& level) {
  // All bits set masks nothing out, so libyuv uses whatever the processor offers.
  if (level == "avx2") return -1;
  // The complement clears AVX and the later sets listed here and leaves the other bits set, SSSE3
  // among them. Any level but "avx2" ends up here.
  return ~(libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C |
           libyuv::kCpuHasGFNI | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
           libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
           libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ);
}

void BM_Libyuv(benchmark::State& state, FrameSize size, Format f, std::string level,
               std::string name) {
  // The mask applies to the whole process, so it is set before the first conversion and lifted at
  // the end; left in place, it would hold back later libyuv benchmarks.
  libyuv::MaskCpuFlags(libyuvCpuMask(level));
  const int w = size.width;
  const int h = size.height;
  const std::vector<BYTE> frame = randomFrame(frameBytes(f, w, h));
  BottomUpBitmap out(w, h);
  std::vector<BYTE> argbRow(static_cast<std::size_t>(4 * w));
  // The chroma planes follow the luma directly: at 640 x 480, U starts at byte 307200 and V at
  // 384000.
  const BYTE* u = frame.data() + w * h;
  const BYTE* v = u + w * h / 4;
  const int rowBytes = static_cast<int>(out.rowBytes);
  // libyuv's RGB24 is blue, green, red in memory; a negative stride writes bottom-up.
  const auto convert = [&] {
    if (f == Format::kI420) {
      libyuv::I420ToRGB24(frame.data(), w, u, w / 2, v, w / 2, out.topRow(), -rowBytes, w, h);
    } else {
      // YUY2 goes through ARGB one row at a time, reusing argbRow. The destination steps back by
      // rowBytes per row, 1920 bytes at a width of 640, which gives the same bottom-up order as
      // the negative stride above.
      for (int r = 0; r < h; ++r) {
        libyuv::YUY2ToARGB(frame.data() + r * 2 * w, 2 * w, argbRow.data(), 4 * w, w, 1);
        libyuv::ARGBToRGB24(argbRow.data(), 4 * w, out.topRow() - r * out.rowBytes, rowBytes, w, 1);
      }
    }
  };
  // One untimed conversion fills `out`, so that the difference can be recorded before timing
  // starts.
  convert();
  recordDifference(state, f, frame, out);
  {
    // The inner block ends the timer's life before the mask is restored.
    RatioTimer timer(state, name);
    for (auto _ : state) {
      convert();
      benchmark::ClobberMemory();
    }
  }
  libyuv::MaskCpuFlags(-1);
}

void BM_Swscale(benchmark::State& state, FrameSize size, Format f, std::string name) {
  const int w = size.width;
  const int h = size.height;
  const std::vector<BYTE> frame = randomFrame(frameBytes(f, w, h));
  BottomUpBitmap out(w, h);
  // These match the layouts byte for byte: YUV420P has its planes in the order Y, U, V, YUYV422 is
  // YUY2's order, and BGR24 puts blue first as the bitmap does.
  const AVPixelFormat source = f == Format::kI420 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422;
  // Source and destination sizes are equal, so the picture is converted but not resized.
  SwsContext* context =
      sws_getContext(w, h, source, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    state.SkipWithError("sws_getContext failed");
    return;
  }
  const uint8_t* planes[3];
  int strides[3];
  if (f == Format::kI420) {
    planes[0] = frame.data();
    planes[1] = frame.data() + w * h;
    planes[2] = planes[1] + w * h / 4;
    strides[0] = w;
    strides[1] = strides[2] = w / 2;
  } else {
    planes[0] = frame.data();
    // A packed format has one plane; the other entries stay null with stride zero.
    planes[1] = planes[2] = nullptr;
    strides[0] = 2 * w;
    strides[1] = strides[2] = 0;
  }
  uint8_t* const destination[1] = {out.topRow()};
  const int destinationStride[1] = {-static_cast<int>(out.rowBytes)};
  const auto convert = [&] {
    // The slice starts at row 0 and spans all `h` rows, so one call converts the whole frame.
    sws_scale(context, planes, strides, 0, h, destination, destinationStride);
  };
  convert();
  recordDifference(state, f, frame, out);
  {
    RatioTimer timer(state, name);
    for (auto _ : state) {
      convert();
      benchmark::ClobberMemory();
    }
  }
  sws_freeContext(context);
}

// Copies the whole pixel buffer, row padding included: 921600 bytes at 640 x 480.
void BM_MemcpyOutput(benchmark::State& state, FrameSize size, std::string name) {
  const int w = size.width;
  const int h = size.height;
  BottomUpBitmap source(w, h);
  BottomUpBitmap out(w, h);
  std::fill(source.pixels.begin(), source.pixels.end(), BYTE{7});
  RatioTimer timer(state, name);
  for (auto _ : state) {
    std::memcpy(out.pixels.data(), source.pixels.data(), out.pixels.size());
    benchmark::ClobberMemory();
  }
}

// The static object below runs this constructor before main, so the benchmarks are registered by
// the time the library runs them. Each name is built once and used for registration, for the timer
// and for the comparisons, which must agree on it.
struct Registration {
  Registration() {
    for (const FrameSize& size : kFrameSizes) {
      const std::string suffix = "/" + sizeName(size);
      const std::string memcpyName = memcpyOutputName(size);
      registerSized(memcpyName, size, BM_MemcpyOutput, memcpyName);
      for (Format f : {Format::kI420, Format::kYUY2}) {
        const std::string prefix = formatName(f);
        const std::string libyuvName = prefix + " libyuv" + suffix;
        const std::string libyuvSsse3Name = prefix + " libyuv ssse3" + suffix;
        const std::string swscaleName = prefix + " swscale" + suffix;
        for (YuvPath path : kAllYuvPaths) {
          // A path this processor can't run is neither registered nor compared.
          if (!yuvPathSupported(path)) continue;
          const std::string name = prefix + " " + yuvPathName(path) + suffix;
          registerSized(name, size, BM_Ours, f, path, name);
          RatioReport::Get().Compare(name, memcpyName);
          RatioReport::Get().Compare(name, libyuvName);
          // The SSSE3 path is also set against libyuv held to SSSE3, a comparison on equal
          // instruction sets.
          if (path == YuvPath::kSsse3) RatioReport::Get().Compare(name, libyuvSsse3Name);
        }
        registerSized(libyuvName, size, BM_Libyuv, f, std::string("avx2"), libyuvName);
        registerSized(libyuvSsse3Name, size, BM_Libyuv, f, std::string("ssse3"), libyuvSsse3Name);
        registerSized(swscaleName, size, BM_Swscale, f, swscaleName);
        RatioReport::Get().Compare(libyuvName, memcpyName);
        RatioReport::Get().Compare(libyuvSsse3Name, memcpyName);
        RatioReport::Get().Compare(swscaleName, memcpyName);
      }
    }
  }
} registration;

}  // namespace
