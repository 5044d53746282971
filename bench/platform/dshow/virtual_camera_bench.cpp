// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The virtual camera unthrottled at 1920 x 1080: frames per second from the device source
// alone, and through a running graph (camera -> sample grabber -> null renderer) to a
// callback, next to a copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/com/com_api.h"
#include "platform/com/com_object.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"

namespace {

constexpr LONG kWidth = 1920;
constexpr LONG kHeight = 1080;
// The benchmarks receive an index into this table as their argument, so its order and length
// matter: DenseRange(0, 7) covers exactly these eight entries, and BM_FrameCopy picks entries 0, 1
// and 4. Inserting or moving a code means adjusting those registrations.
const DWORD kCodes[] = {kRgb24, kI420, kIyuv, kYv12, kYuy2, kYunv, kYuyv, kMjpg};

// Lists one code and one size, so each run measures a single known format.
VirtualCameraConfig fullHd(DWORD code) {
  VirtualCameraConfig c;
  c.codes = {code};
  c.sizes = {{kWidth, kHeight}};
  c.framesPerSecond = 0;
  return c;
}

// Puts the format's name in the results, where otherwise just the table index would tell the runs
// apart.
void setLabel(benchmark::State& state, DWORD code) {
  state.SetLabel(formatCodeName(makeVideoFormat(code, kWidth, kHeight, 0)));
}

void BM_VirtualCameraSource(benchmark::State& state) {
  const DWORD code = kCodes[state.range(0)];
  auto source = openVirtualCamera(fullHd(code));
  // The buffer holds imageSize bytes and is reused for each frame; the length of a particular
  // frame comes back in the result.
  std::vector<BYTE> buffer(source->currentFormat().imageSize);
  source->startStreaming();
  // The Motion-JPEG cycle is encoded while the first frames are made: prepare it first.
  for (int i = 0; i < kJpegCycle; ++i)
    source->waitFrame(buffer.data(), buffer.size());
  for (auto _ : state) {
    FrameResult r = source->waitFrame(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(r.length);
  }
  source->stopStreaming();
  // kIsRate divides the iterations by the measured time, which UseRealTime makes wall time. The
  // frames taken before the loop count in neither.
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  setLabel(state, code);
}
BENCHMARK(BM_VirtualCameraSource)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts samples and wakes the benchmark loop for each.
class CountingCallback : public ComObject<ISampleGrabberCB> {
 public:
  HRESULT SampleCB(double, IMediaSample*) override {
    {
      // The count changes under the mutex because another thread may be testing it in waitFor. The
      // lock is released before the notification, so the woken thread need not wait for it.
      std::lock_guard lock(mutex);
      ++count;
    }
    arrived.notify_one();
    return S_OK;
  }
  // Required by the interface; the graph benchmark asks for SampleCB instead.
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  std::mutex mutex;
  std::condition_variable arrived;
  std::uint64_t count = 0;
};

// Returns the first pin of the given direction, or null when the enumeration ends without one.
// Each pass releases the pin fetched before it.
ComPtr<IPin> pin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(pins.ReleaseAndGetAddressOf());
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == direction) return pin;
  }
  return nullptr;
}

template <class I>
ComPtr<I> createInstance(REFCLSID clsid) {
  ComPtr<I> p;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), p.ReleaseAndGetVoidAddress());
  return p;
}

void BM_VirtualCameraGraph(benchmark::State& state) {
  ensureQtApplication();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const DWORD code = kCodes[state.range(0)];
  // Must exist before the device enumeration below, which is how the graph finds its camera.
  ScopedVirtualCameras cameras({fullHd(code)});
  auto devEnum = createInstance<ICreateDevEnum>(CLSID_SystemDeviceEnum);
  ComPtr<IEnumMoniker> monikers;
  devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.ReleaseAndGetAddressOf(),
                                 0);
  ComPtr<IMoniker> moniker;
  monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr);
  ComPtr<IBaseFilter> source;
  moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, source.ReleaseAndGetVoidAddress());
  auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  auto grabberFilter = createInstance<IBaseFilter>(CLSID_SampleGrabber);
  auto renderer = createInstance<IBaseFilter>(CLSID_NullRenderer);
  ComPtr<ISampleGrabber> grabber;
  grabberFilter.As(grabber);
  auto callback = makeComObject<CountingCallback>();
  // The 0 selects SampleCB, which is handed the sample itself rather than a copied buffer.
  grabber->SetCallback(callback.Get(), 0);
  graph->AddFilter(source.Get(), u"Video Capture");
  graph->AddFilter(grabberFilter.Get(), u"Sample Grabber");
  graph->AddFilter(renderer.Get(), u"Null Renderer");
  // Both filters must already be in the graph. The camera side is joined first, so the grabber has
  // its input format when its output is connected to the renderer.
  graph->Connect(pin(source.Get(), PINDIR_OUTPUT).Get(),
                 pin(grabberFilter.Get(), PINDIR_INPUT).Get());
  graph->Connect(pin(grabberFilter.Get(), PINDIR_OUTPUT).Get(),
                 pin(renderer.Get(), PINDIR_INPUT).Get());
  ComPtr<IMediaControl> control;
  graph.As(control);
  control->Run();

  // Returns at once if n samples have already arrived. The condition is checked under the mutex,
  // so neither an early notification nor a spurious wake-up upsets the count.
  auto waitFor = [&](std::uint64_t n) {
    std::unique_lock lock(callback->mutex);
    callback->arrived.wait(lock, [&] { return callback->count >= n; });
  };
  waitFor(kJpegCycle);  // past the Motion-JPEG cycle's encoding
  std::uint64_t next;
  {
    std::lock_guard lock(callback->mutex);
    // The first timed wait is for a sample that has not arrived yet: with count at 40, the
    // iterations wait for 41, 42, 43 and so on. If samples run ahead, the next waits return
    // immediately, so iterations still match samples one to one.
    next = callback->count + 1;
  }
  for (auto _ : state)
    waitFor(next++);
  control->Stop();
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  setLabel(state, code);
  CoUninitialize();
}
BENCHMARK(BM_VirtualCameraGraph)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: copying one frame's bytes.
void BM_FrameCopy(benchmark::State& state) {
  const VideoFormat f = makeVideoFormat(kCodes[state.range(0)], kWidth, kHeight, 0);
  // Both buffers are filled before timing starts, so first-touch page faults stay out of the loop.
  std::vector<BYTE> from(f.imageSize, 1), to(f.imageSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  setLabel(state, kCodes[state.range(0)]);
}
// These three entries cover the uncompressed sizes of 24, 12 and 16 bits per pixel; the other
// uncompressed codes repeat one of them.
BENCHMARK(BM_FrameCopy)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
