// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the capture filter's streaming loop with a device source that fails in every way a
// run can end.
#include "platform/dshow/device/capture_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "platform/com/com_api.h"
#include "platform/dshow/dshow.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// A source of one YUY2 format whose run fails as a test chooses. Counts the calls the
// streaming thread makes.
class FailingSource : public DeviceSource {
 public:
  std::function<HRESULT()> onStart = [] { return S_OK; };
  std::function<FrameResult()> onFrame = [] { return FrameResult{FrameStatus::kFrame, 1, -1}; };
  std::atomic<int>* starts;
  std::atomic<int>* stops;
  bool failsRun = false;

  FailingSource(std::atomic<int>* s, std::atomic<int>* t) : starts(s), stops(t) {}

  int capabilityCount() const override { return 1; }
  HRESULT capability(int, VideoCapability* out) const override {
    out->format = currentFormat();
    return S_OK;
  }
  VideoFormat currentFormat() const override { return makeVideoFormat(kYuy2, 64, 48, 0); }
  HRESULT setFormat(const VideoFormat&) override { return S_OK; }
  HRESULT startStreaming() override {
    starts->fetch_add(1);
    return onStart();
  }
  FrameResult waitFrame(BYTE*, std::size_t) override { return onFrame(); }
  bool startFailsRun() const override { return failsRun; }
  void stopStreaming() override { stops->fetch_add(1); }
  void interrupt() override {}
};

struct EndCase {
  const char* name;
  std::function<void(FailingSource&)> arrange;
  LONG event;          // the graph event the end posts
  HRESULT run = S_OK;  // what the graph's Run answers: a failed start's code
};

class CaptureFilterRunEnd : public ::testing::TestWithParam<EndCase> {};

// However the run ends, the source is stopped once, and the graph hears of the end.
TEST_P(CaptureFilterRunEnd, StopsTheSourceOnEveryWayOutOfTheLoop) {
  std::atomic<int> starts{0}, stops{0};
  auto source = std::make_unique<FailingSource>(&starts, &stops);
  GetParam().arrange(*source);
  auto filter = makeComObject<CaptureFilter>(std::move(source));
  auto graph = createInstance<IGraphBuilder>(CLSID_FilterGraph);
  auto renderer = createInstance<IBaseFilter>(CLSID_NullRenderer);
  ASSERT_EQ(S_OK, graph->AddFilter(filter.Get(), u"Video Capture"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), u"Null Renderer"));
  ASSERT_EQ(S_OK, graph->Connect(firstPin(filter.Get(), PINDIR_OUTPUT).Get(),
                                 firstPin(renderer.Get(), PINDIR_INPUT).Get()));
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
  ASSERT_EQ(S_OK, graph.As(control));
  ASSERT_EQ(S_OK, graph.As(events));

  ASSERT_EQ(GetParam().run, control->Run());
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool got = false;  // GetEvent takes the event: asked once more, it would answer E_ABORT
  ASSERT_TRUE(processEventsUntil([&] {
    if (!got) got = events->GetEvent(&code, &p1, &p2, 0) == S_OK;
    return got;
  }));
  EXPECT_EQ(GetParam().event, code);
  // The loop has ended by itself: the source was stopped before the graph is.
  ASSERT_TRUE(processEventsUntil([&] { return stops.load() == 1; }, 5000));
  EXPECT_EQ(1, starts.load());
  EXPECT_EQ(S_OK, control->Stop());
  EXPECT_EQ(1, stops.load());
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, CaptureFilterRunEnd,
    ::testing::Values(
        EndCase{"FrameRaises",
                [](FailingSource& s) {
                  s.onFrame = []() -> FrameResult { throw std::runtime_error("read failed"); };
                },
                EC_ERRORABORT},
        EndCase{"StartRaises",
                [](FailingSource& s) {
                  s.onStart = []() -> HRESULT { throw std::runtime_error("map failed"); };
                },
                EC_ERRORABORT},
        EndCase{"StartFails", [](FailingSource& s) { s.onStart = [] { return E_FAIL; }; },
                EC_ERRORABORT},
        // A source whose start fails the run: Run answers its failure, and still posts it.
        EndCase{"StartFailsTheRun",
                [](FailingSource& s) {
                  s.failsRun = true;
                  s.onStart = [] { return VFW_E_TYPE_NOT_ACCEPTED; };
                },
                EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED},
        EndCase{"StartRaisesInTheRun",
                [](FailingSource& s) {
                  s.failsRun = true;
                  s.onStart = []() -> HRESULT { throw std::runtime_error("map failed"); };
                },
                EC_ERRORABORT, E_UNEXPECTED},
        EndCase{"FrameFails",
                [](FailingSource& s) {
                  s.onFrame = [] { return FrameResult{FrameStatus::kError, 0, -1}; };
                },
                EC_ERRORABORT},
        EndCase{"DeviceLost",
                [](FailingSource& s) {
                  s.onFrame = [] { return FrameResult{FrameStatus::kDeviceLost, 0, -1}; };
                },
                EC_DEVICE_LOST}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
