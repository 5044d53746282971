// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Benchmark of the viewer's work per frame on its user-interface thread: the frame message,
// decoding, the cross-hair, the plain or mirrored copy to the paint box and Qt's paint of the
// window into its backing store (offscreen platform), for every decoder at 640 x 480 and
// 1920 x 1080. Each case reports the thread's processor time per frame and the share of one
// core that 30 frames a second take.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "bench/support/bench_support.h"
#include "frames/yuv_convert.h"
#include "platform/dshow/device/device_enumerator.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/application.h"
#include "tests/app/main_form_test_peer.h"
#include "tests/frames/video_image_test_peer.h"

namespace {

// The decoders: I420 stands for IYUV too, YUY2 for YUNV and YUYV, which take the same paths.
constexpr DWORD kCodes[] = {kRgb24, kI420, kYv12, kYuy2, kMjpg};
constexpr SIZE kSizes[] = {{640, 480}, {1920, 1080}};
constexpr double kFramesPerSecond = 30;

// The program's application object, as its entry point makes it (offscreen platform unless
// QT_QPA_PLATFORM says otherwise).
void ensureApplication() {
  static int argc = 1;
  static char name[] = "viewer_frame_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static const std::unique_ptr<TApplication> app = [] {
    auto a = std::make_unique<TApplication>(argc, argv);
    a->Initialize();
    return a;
  }();
}

// One frame of the virtual camera's picture in `code` at the given size, as a camera sends it.
std::vector<BYTE> cameraFrame(DWORD code, SIZE size) {
  VirtualCameraConfig config;
  config.codes = {code};
  config.sizes = {size};
  config.framesPerSecond = 0;
  const std::unique_ptr<DeviceSource> source = openVirtualCamera(config);
  std::vector<BYTE> frame(source->currentFormat().imageSize);
  FrameResult result;
  if (SUCCEEDED(source->startStreaming())) {
    result = source->waitFrame(frame.data(), frame.size());
    source->stopStreaming();
  }
  frame.resize(result.status == FrameStatus::kFrame ? result.length : 0);
  return frame;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

std::string caseName(DWORD code, SIZE size, bool crosshair, bool mirrored) {
  return "viewer " + formatCodeName(makeVideoFormat(code, size.cx, size.cy, 0)) + " " +
         std::to_string(size.cx) + "x" + std::to_string(size.cy) +
         (crosshair ? " cross-hair" : "") + (mirrored ? " mirrored" : " plain");
}

// The viewer's window at the frame's size, so that the whole frame is drawn and painted, with
// the frame delivered as the streaming thread would; the time counted is the user-interface
// thread's, from the frame message to the end of the window's paint.
void BM_ViewerFrame(benchmark::State& state, DWORD code, SIZE size, bool crosshair, bool mirrored) {
  ensureApplication();
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({VirtualCameraConfig{}});  // a camera, so the window stays
  std::vector<BYTE> frame = cameraFrame(code, size);
  if (frame.empty()) {
    state.SkipWithError("the virtual camera sent no frame");
    return;
  }
  TForm1 form;
  form.resize(size.cx, size.cy);
  form.show();
  for (int i = 0; i < 100 && !TForm1TestPeer::Activated(form); ++i)
    QCoreApplication::processEvents();
  form.CheckBox_Crosshair.setChecked(crosshair);
  form.CheckBox_Mirror.setChecked(mirrored);
  TVideoImage& image = TForm1TestPeer::VideoImage(form);
  TVideoImageTestPeer::SetStream(image, size.cx, size.cy, code);
  PaintCounter counter;
  form.PaintBox1.installEventFilter(&counter);
  QCoreApplication::processEvents();

  double uiSeconds = 0;
  for (auto _ : state) {
    TVideoImageTestPeer::SetIdleTick(image, timeGetTime());
    TVideoImageTestPeer::Deliver(image, frame);  // the streaming thread's part
    const double start = threadCpuSeconds();
    const int paints = counter.paints;
    for (int i = 0; i < 1000 && counter.paints == paints; ++i)
      QCoreApplication::processEvents();
    const double seconds = threadCpuSeconds() - start;
    if (counter.paints == paints) {
      state.SkipWithError("the frame was not painted");
      break;
    }
    uiSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  form.PaintBox1.removeEventFilter(&counter);
  if (state.iterations() == 0) return;
  const double ms = 1e3 * uiSeconds / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = ms;
  state.counters["core_percent_at_30fps"] = ms * kFramesPerSecond / 10;
  state.SetLabel(std::string("YUV path ") + yuvPathName(defaultYuvPath()));
}

struct Registration {
  Registration() {
    for (SIZE size : kSizes) {
      for (DWORD code : kCodes) {
        for (bool crosshair : {false, true}) {
          for (bool mirrored : {false, true}) {
            benchmark::RegisterBenchmark(caseName(code, size, crosshair, mirrored).c_str(),
                                         BM_ViewerFrame, code, size, crosshair, mirrored)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
          }
        }
      }
    }
  }
} registration;

}  // namespace
