// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Benchmarks of the frame access layer: the frame callback next to a plain memcpy of the
// frame, a Motion-JPEG frame's decode into the bitmap, and the whole pipeline (virtual camera
// unthrottled -> hand-off -> decode) in frames per second for every format at 1920 x 1080.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "frames/video_image.h"
#include "platform/com/com_api.h"
#include "platform/dshow/virtual_camera/photo_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/frames/video_image_test_peer.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr std::size_t kYuy2Bytes = std::size_t{kW} * kH * 2;

struct Registration {
  Registration() {
    RatioReport::Get().Compare("frame callback (YUY2 1080p)", "memcpy (YUY2 1080p)");
  }
} registration;

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> src(kYuy2Bytes, 1), dst(kYuy2Bytes);
  RatioTimer timer(state, "memcpy (YUY2 1080p)");
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_FrameCallback(benchmark::State& state) {
  ensureQtApplication();
  TVideoImage image;
  TVideoImageTestPeer::SetStream(image, kW, kH, MAKEFOURCC('Y', 'U', 'Y', '2'));
  std::vector<BYTE> frame(kYuy2Bytes, 1);
  {
    RatioTimer timer(state, "frame callback (YUY2 1080p)");
    for (auto _ : state) {
      TVideoImageTestPeer::SetIdleTick(image, timeGetTime());
      TVideoImageTestPeer::Deliver(image, frame);
    }
  }
  QCoreApplication::processEvents();  // the posted frame messages
}
BENCHMARK(BM_FrameCallback)->Unit(benchmark::kMillisecond);

// The user-interface thread's work for one Motion-JPEG frame: the frame put into the stream,
// decoded into the video image object's bitmap, and fetched by the viewer's working bitmap,
// which shares it until the next frame as in the viewer. The photograph-like picture with a
// restart marker per MCU row, as the virtual camera sends it. Wall time, since the decode
// spreads over worker threads while this thread waits; the CPU column is this thread's own
// processor time (TARNELO_JPEG_PATH=fused keeps the whole decode on it).
void BM_MjpegUnpack(benchmark::State& state) {
  ensureQtApplication();
  std::vector<std::uint8_t> rgb(std::size_t{kW} * kH * 3);
  renderPhotoPictureRgb(0, kW, kH, rgb.data());
  std::vector<std::uint8_t> jpeg;
  std::string error;
  if (!encodeJpeg(rgb.data(), kW, kH, 85, &jpeg, &error, 1)) {
    state.SkipWithError(error.c_str());
    return;
  }
  TVideoImage image;
  TVideoImageTestPeer::SetStream(image, kW, kH, MAKEFOURCC('M', 'J', 'P', 'G'));
  TBitmap working;
  for (auto _ : state) {
    TVideoImageTestPeer::Unpack(image, static_cast<std::int32_t>(jpeg.size()), jpeg.data());
    image.GetBitmap(&working);
  }
  if (!image.FrameDecoded()) state.SkipWithError("the frame did not decode");
}
BENCHMARK(BM_MjpegUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames per second that reach the new-frame handler and are decoded there, with the camera
// sending as fast as frames are taken. Frames the user-interface thread cannot take are
// dropped at the source (counted as skipped), as with a real camera.
void BM_Pipeline(benchmark::State& state) {
  ensureQtApplication();
  if (!CoIsInitialized()) CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const DWORD code = static_cast<DWORD>(state.range(0));
  VirtualCameraConfig camera;
  camera.codes = {code};
  camera.sizes = {{kW, kH}};
  camera.framesPerSecond = 0;
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera});
  TVideoImage image;
  TBitmap picture;
  std::int64_t handled = 0;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    image.GetBitmap(&picture);
    ++handled;
  });
  if (image.VideoStart(u"#1") != 0) {
    state.SkipWithError("the virtual camera did not start");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    // A real event loop: it waits when idle, and so announces idle moments to the object.
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    seconds += timer.elapsed() / 1000.0;
  }
  image.VideoStop();
  state.counters["frames_per_second"] = static_cast<double>(handled) / seconds;
  state.counters["skipped"] = image.FramesSkipped();
  state.SetLabel(code == 0 ? "RGB24" : std::string(reinterpret_cast<const char*>(&code), 4));
}
BENCHMARK(BM_Pipeline)
    ->Arg(0)
    ->Arg(MAKEFOURCC('I', '4', '2', '0'))
    ->Arg(MAKEFOURCC('Y', 'V', '1', '2'))
    ->Arg(MAKEFOURCC('Y', 'U', 'Y', '2'))
    ->Arg(MAKEFOURCC('M', 'J', 'P', 'G'))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
