// Benchmarks of a 1920 x 1080 frame: TBitmap::Assign, drawing it on a paint box (plain and
// mirrored), and the cross-hair, each next to a plain memcpy of the bitmap's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"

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

struct Registration {
  Registration() {
    RatioReport::Get().Compare("Assign", "memcpy");
    RatioReport::Get().Compare("Draw on paint box", "memcpy");
    RatioReport::Get().Compare("Mirrored copy on paint box", "memcpy");
    RatioReport::Get().Compare("Cross-hair", "memcpy");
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

void BM_DrawOnPaintBox(benchmark::State& state) {
  ensureQtApplication();
  TBitmap frame;
  fillFrame(frame);
  TPaintBox box;
  box.resize(kWidth, kHeight);
  RatioTimer timer(state, "Draw on paint box");
  for (auto _ : state) {
    box.Canvas()->Lock();
    box.Canvas()->Draw(0, 0, &frame);
    box.Canvas()->Unlock();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawOnPaintBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MirroredCopyOnPaintBox(benchmark::State& state) {
  ensureQtApplication();
  TBitmap frame;
  fillFrame(frame);
  TPaintBox box;
  box.resize(kWidth, kHeight);
  RatioTimer timer(state, "Mirrored copy on paint box");
  for (auto _ : state) {
    box.Canvas()->CopyRect(Rect(0, 0, kWidth, kHeight), frame.Canvas(),
                           Rect(kWidth - 1, 0, 0, kHeight));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MirroredCopyOnPaintBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrossHair(benchmark::State& state) {
  TBitmap frame;
  fillFrame(frame);
  TCanvas* c = frame.Canvas();
  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetWidth(3);
  c->Pen()->SetColor(clRed);
  RatioTimer timer(state, "Cross-hair");
  for (auto _ : state) {
    c->MoveTo(0, kHeight / 2);
    c->LineTo(kWidth, kHeight / 2);
    c->MoveTo(kWidth / 2, 0);
    c->LineTo(kWidth / 2, kHeight);
    for (int i = 1; i <= 3; ++i) {
      const int r = i * (kHeight / 8);
      c->Ellipse(kWidth / 2 - r, kHeight / 2 - r, kWidth / 2 + r, kHeight / 2 + r);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrossHair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
