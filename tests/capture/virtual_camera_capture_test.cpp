// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the capture graph object with the DirectShow runtime and the virtual camera: device
// selection, the graph it builds, formats, controls, and start/stop cycles at a high rate.
#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "capture/video_sample.h"
#include "platform/com/com_api.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/capture/main_window_probe.h"
#include "tests/support/fake_dshow.h"
#include "tests/support/qt_wait.h"

namespace {

// Runs the capture object against virtual cameras and checks what it reports back. A test first
// empties the list of real devices, then registers cameras built by the helper below, creates the
// object on the fixture's window handle and starts it by name or position. Stream information, the
// format list and device properties are then read back through the same object. Frames reach a
// counter on the streaming thread while the test thread pumps events, so the object has to be
// released before its counter. The scoped registrations stay in place for the whole test body.
VirtualCameraConfig camera(std::u16string name, std::vector<DWORD> codes, std::vector<SIZE> sizes,
                           double fps = 30) {
  VirtualCameraConfig c;
  c.friendlyName = std::move(name);
  c.codes = std::move(codes);
  c.sizes = std::move(sizes);
  c.framesPerSecond = fps;
  return c;
}

// Copies the list into a vector so that one comparison checks both content and order. The order
// matters because SetVideoSizeByListIndex takes a position in this same list.
std::vector<String> sizes(TVideoSample& vs) {
  TStringList list;
  vs.GetListOfVideoSizes(&list);
  std::vector<String> r;
  for (int i = 0; i < list.Count(); ++i)
    r.push_back(list[i]);
  return r;
}

// Counts frames on the streaming thread.
struct FrameCounter {
  // Atomic because the streaming thread adds to it while the test thread polls it.
  std::atomic<int> frames{0};
  std::atomic<std::int32_t> lastSize{0};
  void OnFrame(PByteArray pb, std::int32_t& size) {
    // A null or empty frame still counts below but leaves the last size untouched.
    if (pb && size > 0) lastSize.store(size, std::memory_order_relaxed);
    frames.fetch_add(1, std::memory_order_relaxed);
  }
};

class VirtualCameraCaptureTest : public ::testing::Test {
 protected:
  VirtualCameraCaptureTest() {
    MainWindowProbe::Instance();  // sample messages have a main window to go to
    window_.resize(320, 240);
    // The handle belongs to window_, a fixture member, so it outlives the capture objects that the
    // test bodies hold.
    handle_ = attachHWnd(&window_);
  }
  std::unique_ptr<TVideoSample> Create() {
    // Starts as a failure, so the check below passes only if the constructor reports success
    // through this argument.
    HRESULT hr = E_FAIL;
    auto vs = std::make_unique<TVideoSample>(handle_, false, 0, hr);
    // EXPECT, not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(hr, S_OK);
    return vs;
  }

  QWidget window_;
  HWND handle_ = nullptr;
};

TEST_F(VirtualCameraCaptureTest, StartsTheRequestedCameraByNameAndByPosition) {
  // With no real devices listed, positions such as #2 count the test's own cameras on any machine.
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera(u"Tarnelo Virtual Camera", {kYuy2}, {{640, 480}}),
                                camera(u"Tarnelo Virtual Camera 2", {kMjpg}, {{320, 240}})});
  // Both requests mean the second camera. The first differs in case and outer spaces, and must not
  // settle for the first camera, whose name is a prefix of it. The second shows that positions
  // count from one.
  for (const String& request : {String(u"  tarnelo VIRTUAL camera 2 "), String(u"#2")}) {
    auto vs = Create();
    String selected;
    ASSERT_EQ(vs->StartVideo(request, false, selected), S_OK);
    EXPECT_EQ(selected, u"Tarnelo Virtual Camera 2");
    EXPECT_EQ(vs->GetPlayState(), PS_Running);
    EXPECT_EQ(sizes(*vs), std::vector<String>{u"320*240  (MJPG)"});
  }
  auto first = Create();
  String selected;
  ASSERT_EQ(first->StartVideo(u"", false, selected), S_OK);
  EXPECT_EQ(selected, u"Tarnelo Virtual Camera");
  String none;
  auto missing = Create();
  // Two cameras are registered, so #3 is one past the end.
  EXPECT_EQ(missing->StartVideo(u"#3", false, none), VFW_E_NOT_FOUND);
}

TEST_F(VirtualCameraCaptureTest, GraphHoldsTheThreeNamedFilters) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera(u"Cam", {kYuy2}, {{320, 240}})});
  // Hand the capture object a graph this test can look into.
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             graph.ReleaseAndGetVoidAddress()),
            S_OK);
  // Registered only after the real graph was created above; from here on, creating a filter graph
  // yields that same instance.
  fake_dshow::ScopedFakeClass sameGraph(CLSID_FilterGraph, ComPtr<IUnknown>(graph.Get()));
  auto vs = Create();
  String selected;
  ASSERT_EQ(vs->StartVideo(u"cam", false, selected), S_OK);
  for (const char16_t* name : {u"Video Capture", u"Sample Grabber", u"Null Renderer"}) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(graph->FindFilterByName(name, filter.ReleaseAndGetAddressOf()), S_OK) << toUtf8(name);
  }
  // The test's own reference keeps the graph alive, so its contents can be examined after the
  // release: the capture filter is still there, the other two are gone.
  vs.reset();
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(graph->FindFilterByName(u"Video Capture", filter.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_NE(graph->FindFilterByName(u"Sample Grabber", filter.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_NE(graph->FindFilterByName(u"Null Renderer", filter.ReleaseAndGetAddressOf()), S_OK);
}

TEST_F(VirtualCameraCaptureTest, FormatsAreListedSortedAndASwitchShowsInTheStreamFormat) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras(
      {camera(u"Cam", {kYuy2, kMjpg, kRgb24}, {{640, 480}, {320, 240}, {1280, 720}})});
  auto vs = Create();
  String selected;
  ASSERT_EQ(vs->StartVideo(u"", false, selected), S_OK);
  // Three codes in three sizes give nine lines, ordered by size and, within a size, in the
  // camera's order of codes.
  EXPECT_EQ(sizes(*vs),
            (std::vector<String>{u"320*240  (YUY2)", u"320*240  (MJPG)", u"320*240  (RGB )",
                                 u"640*480  (YUY2)", u"640*480  (MJPG)", u"640*480  (RGB )",
                                 u"1280*720  (YUY2)", u"1280*720  (MJPG)", u"1280*720  (RGB )"}));
  std::int32_t w = 0, h = 0;
  DWORD fourcc = 0;
  ASSERT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK);
  // The stream starts in the camera's first configured size and code, not in the first line of the
  // sorted list.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(fourcc, kYuy2);

  ASSERT_EQ(vs->SetVideoSizeByListIndex(1), S_OK);
  ASSERT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(fourcc, kMjpg);

  // Position 8 is the last of nine: size group 8 / 3 = 2 (1280x720), code 8 % 3 = 2 (RGB).
  ASSERT_EQ(vs->SetVideoSizeByListIndex(8), S_OK);
  ASSERT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  // Uncompressed RGB is reported as BI_RGB, not as the kRgb24 code used to configure the camera.
  EXPECT_EQ(fourcc, BI_RGB);

  // Frames of the new format arrive once a callback is registered.
  FrameCounter counter;
  vs->SetCallBack(TVideoSampleCallBack::Bind<&FrameCounter::OnFrame>(&counter));
  ASSERT_TRUE(processEventsUntil([&] { return counter.frames > 0; }, 10000));
  // 1280 * 720 * 3 = 2764800 bytes; a frame of the starting format, 640 * 480 * 2 = 614400, would
  // fail here.
  EXPECT_GE(counter.lastSize.load(), 1280 * 720 * 3);
  EXPECT_EQ(vs->GetPlayState(), PS_Running);
  EXPECT_EQ(sizes(*vs).size(), 9u);  // the list recorded at start is kept
  vs.reset();                        // stops the streaming thread before the counter goes
}

TEST_F(VirtualCameraCaptureTest, AmplifierIsReadAndWritten) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera(u"Cam", {kYuy2}, {{320, 240}})});
  auto vs = Create();
  String selected;
  ASSERT_EQ(vs->StartVideo(u"", false, selected), S_OK);
  LONG mn = 0, mx = 0, st = 0, df = 0, fl = 0, ac = 0;
  ASSERT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), S_OK);
  EXPECT_LT(mn, mx);
  EXPECT_GE(ac, mn);
  EXPECT_LE(ac, mx);

  // A quarter of the way up, away from both ends: a range of -64 to 64 gives -64 + 128 / 4 = -32.
  LONG wanted = mn + (mx - mn) / 4;
  EXPECT_EQ(vs->SetVideoPropAmpEx(VideoProcAmp_Brightness, VideoProcAmp_Flags_Manual, wanted),
            S_OK);
  ASSERT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), S_OK);
  EXPECT_EQ(ac, wanted);
  EXPECT_EQ(fl, VideoProcAmp_Flags_Manual);

  vs->SetVideoPropAmpPercent(VideoProcAmp_Brightness, 100);
  // Outside the percent scale, so an output left unwritten cannot pass.
  std::int32_t percent = -1;
  vs->GetVideoPropAmpPercent(VideoProcAmp_Brightness, percent);
  EXPECT_EQ(percent, 100);
  // Read again in device units: 100 percent must land exactly on the maximum.
  ASSERT_EQ(vs->GetVideoPropAmpEx(VideoProcAmp_Brightness, mn, mx, st, df, fl, ac), S_OK);
  EXPECT_EQ(ac, mx);
}

TEST_F(VirtualCameraCaptureTest, KsPropertiesReachTheDevice) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera(u"Cam", {kYuy2}, {{320, 240}})});
  auto vs = Create();
  String selected;
  ASSERT_EQ(vs->StartVideo(u"", false, selected), S_OK);
  DWORD next = 1000;
  EXPECT_EQ(vs->SetExProp(PROPSETID_TarneloVirtualCamera,
                          static_cast<AMPROPERTY_PIN>(kVirtualCameraNextFrame), nullptr, 0, &next,
                          sizeof next),
            S_OK);
  DWORD value = 0, returned = 0;
  EXPECT_EQ(vs->GetExProp(PROPSETID_TarneloVirtualCamera,
                          static_cast<AMPROPERTY_PIN>(kVirtualCameraNextFrame), nullptr, 0, &value,
                          sizeof value, returned),
            S_OK);
  EXPECT_EQ(returned, sizeof value);
  // At least, not equal: the camera is running and may have moved on since the write.
  EXPECT_GE(value, 1000u);
}

// The frame access layer's start, then its stop, many times with a camera that sends as fast as
// it can: the graph runs without a frame callback (samples go to the main window as the sample
// message) while the stream format is read, then with one, and is released while running.
TEST_F(VirtualCameraCaptureTest, StartStopCyclesAtAHighFrameRateNeverHang) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({camera(u"Cam", {kYuy2, kI420}, {{160, 120}, {320, 240}}, 0)});
  // The remainders below mix the paths: 60 of the 300 cycles release without a callback, and of
  // the other 240, 120 also switch the format.
  constexpr int kCycles = 300;
  // Discards messages left by earlier tests, as the probe is shared.
  MainWindowProbe::Instance().take();
  int sampleMessages = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    auto vs = Create();
    String selected;
    ASSERT_EQ(vs->StartVideo(u"", false, selected), S_OK) << "cycle " << cycle;
    if (cycle % 3 == 0) {
      // Let sample messages reach the main window before the graph is stopped.
      ASSERT_TRUE(processEventsUntil(
          [&] {
            for (const TMessage& m : MainWindowProbe::Instance().take())
              sampleMessages += m.Msg == 1026;
            return sampleMessages > 0;
          },
          10000))
          << "cycle " << cycle;
    }
    std::int32_t w = 0, h = 0;
    DWORD fourcc = 0;
    ASSERT_EQ(vs->GetStreamInfo(w, h, fourcc), S_OK) << "cycle " << cycle;
    // Each new object starts in the first configured size, even when the cycle before switched to
    // 320x240.
    ASSERT_EQ(w, 160);
    if (cycle % 5 == 4) {
      vs.reset();  // released before a callback was registered
      continue;
    }
    FrameCounter counter;
    vs->SetCallBack(TVideoSampleCallBack::Bind<&FrameCounter::OnFrame>(&counter));
    if (cycle % 2 == 0) {
      ASSERT_EQ(vs->SetVideoSizeByListIndex(3), S_OK);  // 320x240 I420
    }
    ASSERT_TRUE(processEventsUntil([&] { return counter.frames > 2; }, 10000)) << "cycle " << cycle;
    // Explicit because counter was declared after vs and would otherwise be destroyed first, while
    // frames could still reach it.
    vs.reset();
    const int afterStop = counter.frames;
    // Delivers whatever is still queued, so that a late frame would show in the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.frames, afterStop) << "a frame arrived after the release, cycle " << cycle;
  }
  EXPECT_GT(sampleMessages, 0);
  // Leaves the shared probe empty for the tests that follow.
  MainWindowProbe::Instance().take();
}

}  // namespace
