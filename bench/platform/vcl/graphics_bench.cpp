// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Benchmarks of a 1920 x 1080 frame: TBitmap::Assign (which shares the pixels) and Assign
// followed by a write (which copies them), drawing it on a shown paint box and painting the
// window (plain and mirrored, the whole frame or a part exposed), its row conversions on each
// instruction set level, fitted into a 960 x 540 paint box (the filtered scaling, also on each
// level), and the cross-hair, next to memcpy of the bitmap's bytes and of the paint box's
// 32-bit picture.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRect>
#include <cstdint>
#include <cstring>
#include <vector>

#include <string>

#include "bench/support/bench_support.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"
#include "platform/vcl/pixel_rows.h"
#include "platform/vcl/scale_pixels.h"
#include "tests/support/canvas_cross_hair.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A frame with varied content, so that nothing is cheaper than it would be for a picture.
void fillFrame(TBitmap& bmp) {
  bmp.SetSize(kWidth, kHeight);
  std::uint32_t seed = 1;
  auto* bits = static_cast<std::uint8_t*>(bmp.Bits());
  for (std::size_t i = 0; i < bmp.BitsSize(); ++i) {
    seed = seed * 1664525 + 1013904223;
    bits[i] = static_cast<std::uint8_t>(seed >> 24);
  }
}

constexpr char kMemcpy32[] = "memcpy of the 32-bit picture";
constexpr char kDraw[] = "Draw on paint box and paint";

void BM_FrameRows(benchmark::State& state, PixelRowPath path, bool mirrored, std::string name);
void BM_FittedRows(benchmark::State& state, ScaleRowPath path, std::string name);

struct Registration {
  Registration() {
    RatioReport::Get().Compare("Assign", "memcpy");
    RatioReport::Get().Compare(kDraw, kMemcpy32);
    RatioReport::Get().Compare("Fitted draw on 960 x 540 paint box and paint", kDraw);
    RatioReport::Get().Compare("Mirrored copy on paint box and paint", kMemcpy32);
    RatioReport::Get().Compare("Cross-hair", "memcpy");
    for (PixelRowPath path : kAllPixelRowPaths) {
      if (!pixelRowPathSupported(path)) continue;
      for (bool mirrored : {false, true}) {
        const std::string name = std::string("Frame to 32-bit picture, ") +
                                 (mirrored ? "mirrored, " : "") + pixelRowPathName(path);
        benchmark::RegisterBenchmark(name.c_str(), BM_FrameRows, path, mirrored, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        RatioReport::Get().Compare(name, kMemcpy32);
      }
    }
    for (ScaleRowPath path : kAllScaleRowPaths) {
      if (!scaleRowPathSupported(path)) continue;
      const std::string name = std::string("Frame to 960 x 540 picture, ") + scaleRowPathName(path);
      benchmark::RegisterBenchmark(name.c_str(), BM_FittedRows, path, name)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      RatioReport::Get().Compare(name, kDraw);
    }
  }
} registration;

void BM_Memcpy(benchmark::State& state) {
  TBitmap frame;
  fillFrame(frame);
  std::vector<std::uint8_t> target(frame.BitsSize());
  RatioTimer timer(state, "memcpy");
  for (auto _ : state) {
    std::memcpy(target.data(), frame.Bits(), frame.BitsSize());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.BitsSize()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of showing a frame: one pass over the paint box's picture.
void BM_Memcpy32(benchmark::State& state) {
  std::vector<std::uint8_t> source(std::size_t{kWidth} * kHeight * 4, 7);
  std::vector<std::uint8_t> target(source.size());
  RatioTimer timer(state, kMemcpy32);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bottom-up bitmap into a top-down 32-bit picture row by row, as the paint box's canvas does.
void BM_FrameRows(benchmark::State& state, PixelRowPath path, bool mirrored, std::string name) {
  TBitmap frame;
  fillFrame(frame);
  std::vector<std::uint8_t> picture(std::size_t{kWidth} * kHeight * 4);
  const BgrRowConverters& rows = bgrRowConverters(path);
  const BgrRowToXrgbFn convert = mirrored ? rows.mirrored : rows.plain;
  const auto* bits = static_cast<const std::uint8_t*>(frame.Bits());
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(frame.BitsSize()) / kHeight;
  RatioTimer timer(state, name);
  for (auto _ : state) {
    for (int r = 0; r < kHeight; ++r)
      convert(picture.data() + std::ptrdiff_t{r} * kWidth * 4, bits + (kHeight - 1 - r) * stride,
              kWidth);
    benchmark::ClobberMemory();
  }
}

void BM_Assign(benchmark::State& state) {
  TBitmap frame, copy;
  fillFrame(frame);
  copy.Assign(&frame);
  RatioTimer timer(state, "Assign");
  for (auto _ : state) {
    copy.Assign(&frame);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.BitsSize()));
}
BENCHMARK(BM_Assign)->Unit(benchmark::kMillisecond)->UseRealTime();

// The working bitmap with the cross-hair: the first write after Assign copies the pixels.
void BM_AssignAndWrite(benchmark::State& state) {
  TBitmap frame, copy;
  fillFrame(frame);
  RatioTimer timer(state, "Assign and write");
  for (auto _ : state) {
    copy.Assign(&frame);
    static_cast<std::uint8_t*>(copy.ScanLine(0))[0] = 1;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.BitsSize()));
}
BENCHMARK(BM_AssignAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A paint box shown as a window of the frame's size (Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise), painted at once after each drawing: what the viewer does per
// frame, the window system's own copy left out.
struct ShownPaintBox {
  explicit ShownPaintBox(int width = kWidth, int height = kHeight) {
    ensureQtApplication();
    box.resize(width, height);
    box.show();
    QCoreApplication::processEvents();
  }
  TPaintBox box;
};

void BM_DrawOnPaintBox(benchmark::State& state) {
  ensureQtApplication();
  TBitmap frame;
  fillFrame(frame);
  ShownPaintBox shown;
  const QRect exposed = state.range(0) ? QRect(0, 0, kWidth / 2, kHeight / 2) : QRect();
  RatioTimer timer(state, exposed.isNull() ? kDraw : "Draw on paint box, a quarter painted");
  for (auto _ : state) {
    shown.box.Canvas()->Draw(0, 0, &frame);
    if (exposed.isNull()) {
      shown.box.repaint();
    } else {
      shown.box.repaint(exposed);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawOnPaintBox)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Fit picture to window" at half the frame's size: every source pixel is read once.
void BM_FittedDrawOnPaintBox(benchmark::State& state) {
  ensureQtApplication();
  TBitmap frame;
  fillFrame(frame);
  ShownPaintBox shown(kWidth / 2, kHeight / 2);
  const TRect fitted = fitRect(kWidth, kHeight, kWidth / 2, kHeight / 2);
  RatioTimer timer(state, "Fitted draw on 960 x 540 paint box and paint");
  for (auto _ : state) {
    shown.box.Canvas()->StretchDraw(fitted, &frame);
    shown.box.repaint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FittedDrawOnPaintBox)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filtered scaling alone on one level, into a plain 32-bit picture.
void BM_FittedRows(benchmark::State& state, ScaleRowPath path, std::string name) {
  TBitmap frame;
  fillFrame(frame);
  std::vector<std::uint8_t> picture(std::size_t{kWidth / 2} * (kHeight / 2) * 4);
  const PixelSurface target{picture.data(),   kWidth / 2,           kHeight / 2,
                            4 * (kWidth / 2), PixelLayout::kXrgb32, false};
  const PixelSurface source{static_cast<std::uint8_t*>(frame.Bits()),
                            kWidth,
                            kHeight,
                            static_cast<std::ptrdiff_t>(frame.BytesPerScanLine()),
                            PixelLayout::kBgr24,
                            true};
  ScaleTables tables;
  RatioTimer timer(state, name);
  for (auto _ : state) {
    scalePixels(target, Rect(0, 0, kWidth / 2, kHeight / 2), source, tables, scaleRows(path));
    benchmark::ClobberMemory();
  }
}

void BM_MirroredCopyOnPaintBox(benchmark::State& state) {
  ensureQtApplication();
  TBitmap frame;
  fillFrame(frame);
  ShownPaintBox shown;
  RatioTimer timer(state, "Mirrored copy on paint box and paint");
  for (auto _ : state) {
    shown.box.Canvas()->CopyRect(Rect(0, 0, kWidth, kHeight), frame.Canvas(),
                                 Rect(kWidth - 1, 0, 0, kHeight));
    shown.box.repaint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MirroredCopyOnPaintBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrossHair(benchmark::State& state) {
  TBitmap frame;
  fillFrame(frame);
  TCanvas* c = frame.Canvas();
  setCrossHairPen(c);
  RatioTimer timer(state, "Cross-hair");
  for (auto _ : state) {
    strokeCrossHair(c, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrossHair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
