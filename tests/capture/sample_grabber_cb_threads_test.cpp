// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the callback bridge across threads: registration racing with samples, the sample
// message, and graph operations while a sample message waits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "capture/sample_grabber_cb.h"
#include "capture/video_sample.h"
#include "platform/vcl/application.h"
#include "tests/capture/main_window_probe.h"
#include "tests/support/fake_dshow.h"
#include "tests/support/qt_wait.h"

namespace {

using fake_dshow::FakeCaptureRig;
using fake_dshow::FakeMediaSample;

std::atomic<int> gMismatches{0};

// Two receivers of different types: calling one's code with the other's object shows as a
// wrong tag.
struct ReceiverA {
  static constexpr std::uint32_t kTag = 0xA0A0A0A0;
  std::uint32_t tag = kTag;
  std::atomic<int> calls{0};
  void OnSample(PByteArray, std::int32_t&) {
    if (tag != kTag) ++gMismatches;
    calls.fetch_add(1, std::memory_order_relaxed);
  }
};
struct ReceiverB {
  static constexpr std::uint32_t kTag = 0x0B0B0B0B;
  std::uint64_t padding = 0;
  std::uint32_t tag = kTag;
  std::atomic<int> calls{0};
  void OnSample(PByteArray, std::int32_t&) {
    if (tag != kTag) ++gMismatches;
    calls.fetch_add(1, std::memory_order_relaxed);
  }
};

TEST(BridgeThreadsTest, RegistrationRacingWithSamplesNeverMixesPairsOrLosesSamples) {
  constexpr int kSamples = 200000;
  auto bridge = makeComObject<TSampleGrabberCB>();
  ReceiverA a;
  ReceiverB b;
  auto cbA = TVideoSampleCallBack::Bind<&ReceiverA::OnSample>(&a);
  auto cbB = TVideoSampleCallBack::Bind<&ReceiverB::OnSample>(&b);
  TVideoSampleCallBackSlot& slot = bridge->SampleGrabberCB()->CallBack;
  slot.Store(cbA);
  gMismatches = 0;

  std::atomic<bool> done{false};
  std::atomic<int> registrations{0};
  std::thread streaming([&] {
    // Samples start once registering has begun, so that the two overlap even on a busy machine.
    while (registrations.load() == 0)
      std::this_thread::yield();
    auto sample = makeComObject<FakeMediaSample>(64);
    ISampleGrabberCB* cb = bridge.Get();
    for (int i = 0; i < kSamples; ++i)
      cb->SampleCB(0.0, sample.Get());
    done = true;
  });
  do {
    slot.Store(registrations % 3 == 2 ? cbA : cbB);  // also the same callback twice in a row
    ++registrations;
  } while (!done);
  streaming.join();

  EXPECT_EQ(gMismatches, 0);
  EXPECT_EQ(a.calls + b.calls, kSamples);
}

TEST(BridgeThreadsTest, SampleMessageIsHandledOnTheMainWindowsThreadBeforeSampleCBReturns) {
  MainWindowProbe& probe = MainWindowProbe::Instance();
  probe.take();
  std::atomic<bool> returned{false};
  bool returnedWhenHandled = true;
  std::thread::id handlerThread;
  probe.setOnMessage([&](const TMessage&) {
    returnedWhenHandled = returned;
    handlerThread = std::this_thread::get_id();
  });
  auto bridge = makeComObject<TSampleGrabberCB>();
  auto sample = makeComObject<FakeMediaSample>(2048);
  std::atomic<HRESULT> result{E_FAIL};
  std::thread streaming([&] {
    result = static_cast<ISampleGrabberCB*>(bridge.Get())->SampleCB(0.0, sample.Get());
    returned = true;
  });
  EXPECT_TRUE(processEventsUntil([&] { return returned.load(); }, 30000));
  streaming.join();
  probe.setOnMessage(nullptr);

  EXPECT_EQ(result, S_OK);
  std::vector<TMessage> messages = probe.take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Msg, 1026u);
  EXPECT_EQ(messages[0].WParam, 2048u);
  EXPECT_EQ(messages[0].LParam, reinterpret_cast<LPARAM>(sample->buffer.data()));
  EXPECT_FALSE(returnedWhenHandled);
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

// The main form comes and goes while samples without a frame callback flow: the streaming
// thread reads the main form's handle without a race (ThreadSanitizer would report one), and
// every sample is either handled by the main window or dropped while there is none.
TEST(BridgeThreadsTest, MainFormSetAndClearedWhileSampleMessagesFlow) {
  MainWindowProbe& probe = MainWindowProbe::Instance();
  probe.take();
  auto bridge = makeComObject<TSampleGrabberCB>();
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::atomic<int> sent{0};
  std::thread streaming([&] {
    auto sample = makeComObject<FakeMediaSample>(16);
    while (!stop) {
      static_cast<ISampleGrabberCB*>(bridge.Get())->SampleCB(0.0, sample.Get());
      sent.fetch_add(1);
    }
    finished = true;
  });
  QWidget* form = Application->MainForm();
  const HWND handle = Application->MainFormHandle();
  std::size_t handled = 0;
  int cycles = 0;
  QElapsedTimer elapsed;
  elapsed.start();
  while ((cycles < 200 || handled == 0) && elapsed.elapsed() < 10000) {
    // The streaming thread reads the handle while it changes, and waits in the sample message
    // for the events handled below.
    for (int i = 0; i < 100; ++i) {
      Application->ClearMainForm();
      Application->SetMainForm(form, handle);
    }
    QCoreApplication::processEvents();
    handled += probe.take().size();
    ++cycles;
  }
  stop = true;
  // A sample message may be waiting for this thread.
  EXPECT_TRUE(processEventsUntil([&] { return finished.load(); }, 10000));
  streaming.join();
  handled += probe.take().size();
  EXPECT_EQ(Application->MainFormHandle(), handle);
  EXPECT_GE(cycles, 200);
  EXPECT_GT(handled, 0u);
  EXPECT_LE(handled, std::size_t(sent.load()));
}

// A graph whose stopping waits for a streaming thread that is sending the sample message to the
// user-interface thread, which is the thread that stops the graph.
struct StopCase {
  const char* operation;
  std::function<void(std::unique_ptr<TVideoSample>&)> run;
};

class GraphStopWhileSendingTest : public ::testing::TestWithParam<StopCase> {
 protected:
  GraphStopWhileSendingTest() { handle_ = attachHWnd(&window_); }
  QWidget window_;
  HWND handle_ = nullptr;
};

TEST_P(GraphStopWhileSendingTest, NeitherThreadWaitsForTheOther) {
  MainWindowProbe& probe = MainWindowProbe::Instance();
  probe.take();
  FakeCaptureRig rig;
  HRESULT hr = E_FAIL;
  auto vs = std::make_unique<TVideoSample>(handle_, false, 0, hr);
  String selected;
  ASSERT_EQ(vs->StartVideo(u"", false, selected), S_OK);
  ComPtr<ISampleGrabberCB> cb = rig.grabber->callback;  // read here, not on the worker
  ASSERT_TRUE(cb);

  std::atomic<bool> sending{false};
  std::atomic<bool> delivered{false};
  bool stopTimedOut = false;
  rig.graph->onStop = [&] {
    // Like a real graph: wait until the streaming thread has left the grabber.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!delivered && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopTimedOut |= !delivered;
  };
  std::thread streaming([&] {
    auto sample = makeComObject<FakeMediaSample>(100);
    sending = true;
    cb->SampleCB(0.0, sample.Get());  // no frame callback: the sample message
    delivered = true;
  });
  while (!sending)
    std::this_thread::yield();
  GetParam().run(vs);
  // Should the operation have deadlocked without its guard, release the sender to finish.
  processEventsUntil([&] { return delivered.load(); }, 30000);
  streaming.join();
  vs.reset();
  EXPECT_FALSE(stopTimedOut);
  for (const TMessage& m : probe.take())
    EXPECT_NE(m.Msg, 1026u) << "a refused send was handled";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, GraphStopWhileSendingTest,
    ::testing::Values(
        StopCase{"GetStreamInfo",
                 [](std::unique_ptr<TVideoSample>& v) {
                   std::int32_t w, h;
                   DWORD f = 0;
                   v->GetStreamInfo(w, h, f);
                 }},
        StopCase{"SetVideoSizeByListIndex",
                 [](std::unique_ptr<TVideoSample>& v) { v->SetVideoSizeByListIndex(0); }},
        StopCase{"ShowPropertyDialog_CaptureStream",
                 [](std::unique_ptr<TVideoSample>& v) { v->ShowPropertyDialog_CaptureStream(); }},
        StopCase{"ShowVfWCaptureDlg",
                 [](std::unique_ptr<TVideoSample>& v) { v->ShowVfWCaptureDlg(); }},
        StopCase{"PauseVideo", [](std::unique_ptr<TVideoSample>& v) { v->PauseVideo(); }},
        StopCase{"StopVideo", [](std::unique_ptr<TVideoSample>& v) { v->StopVideo(); }},
        StopCase{"SetPreviewState",
                 [](std::unique_ptr<TVideoSample>& v) { v->SetPreviewState(false); }},
        StopCase{"Destroy", [](std::unique_ptr<TVideoSample>& v) { v.reset(); }}),
    [](const auto& info) { return std::string(info.param.operation); });

}  // namespace
