// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The streaming threads against the user-interface thread: run/stop cycles, callbacks that
// send to the user-interface thread, format changes between runs, releasing running graphs.
#include <gtest/gtest.h>

#include <thread>

#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/win/windows.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// Runs, stops, reconfigures and releases graphs fed by virtual cameras while samples arrive on a
// streaming thread. The test thread stands in for the user-interface thread: it starts a graph,
// pumps events until callbacks have been counted, then stops or changes something and checks what
// was delivered. Flags and counters touched by both threads are atomic. Waits compare with a count
// taken before Run, because the callback's count carries on from one run to the next.
TEST(DshowThreads, TwoHundredRunStopCyclesNeverCallBackAfterStop) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  std::atomic<bool> stopped{false};
  std::atomic<int> lateCalls{0};
  g.callback->onSample = [&] {
    if (stopped.load()) lateCalls.fetch_add(1);
  };
  for (int cycle = 0; cycle < 200; ++cycle) {
    const std::size_t before = g.callback->count();
    // Lowered before Run, since a sample may arrive before Run returns and would be counted as
    // late.
    stopped = false;
    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() > before; }, 10000))
        << "cycle " << cycle;
    ASSERT_EQ(S_OK, g.control->Stop());
    stopped = true;
    // The flag is raised only once Stop has returned, so it misses a callback that entered earlier
    // and is still running; the active count catches that one.
    ASSERT_EQ(0, g.callback->active.load()) << "cycle " << cycle;
  }
  // Gives a straggling callback time to show itself before the counter is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0, lateCalls.load());
  for (const auto& s : g.callback->samples())
    EXPECT_NE(std::this_thread::get_id(), s.thread);
}

// A callback that sends every sample to a window of the user-interface thread, as the capture
// layer's bridge does while no frame callback is registered.
class SendingCallback : public ComObject<ISampleGrabberCB> {
 public:
  explicit SendingCallback(HWND window) : window_(window) {}
  HRESULT SampleCB(double, IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Across threads this call blocks until the window's thread has handled the message. The data
    // pointer therefore stays usable in the handler, as the sample is held until SampleCB returns.
    SendMessageW(window_, WM_USER + 2, WPARAM(sample->GetSize()), LPARAM(data));
    sent.fetch_add(1);
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
  std::atomic<int> sent{0};

 private:
  HWND window_;
};

// Stop runs on the thread that the blocked sender is waiting for. If Stop only joined the
// streaming thread without letting sent messages through, both would wait forever.
TEST(DshowThreads, StopDoesNotDeadlockAgainstACallbackSendingToTheUserInterfaceThread) {
  ScopedVirtualCameras cameras({oneFormatCamera(kI420, 320, 240)});
  // A plain int is enough, because Windows runs the window procedure on the thread that created
  // the window, which is this one.
  int handled = 0;
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER + 2) ++handled;
  });
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  auto sender = makeComObject<SendingCallback>(window);
  // The 0 selects SampleCB rather than BufferCB. The sender takes the place of g.callback, so the
  // waits below use handled instead of its count.
  g.grabber->SetCallback(sender.Get(), 0);
  for (int cycle = 0; cycle < 100; ++cycle) {
    const int before = handled;
    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(processEventsUntil([&] { return handled > before; }, 10000)) << "cycle " << cycle;
    // The streaming thread is very likely waiting in SendMessageW right now.
    ASSERT_EQ(S_OK, g.control->Stop());
  }
  // Each of the 100 cycles waited for at least one handled message. It is a lower bound, as a
  // cycle may deliver more than one sample.
  EXPECT_GE(sender->sent.load(), 100);
  // Comes after the last Stop, so no streaming thread is left sending to a destroyed window.
  DeallocateHWnd(window);
}

TEST(DshowThreads, FormatChangesBetweenRunsDeliverWholeFramesOfTheNewFormat) {
  VirtualCameraConfig config;
  config.codes = {kYuy2, kRgb24, kI420};
  config.sizes = {{320, 240}, {640, 480}};
  config.framesPerSecond = 0;
  ScopedVirtualCameras cameras({config});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  // The frame counters are read from the stored bytes after Stop, so sizes alone would not do.
  g.callback->keepBytes = true;
  auto streamConfig = g.streamConfig();
  int count = 0, size = 0;
  streamConfig->GetNumberOfCapabilities(&count, &size);
  for (int round = 0; round < 12; ++round) {
    // Walks the capabilities in a circle: if there are six, round 7 comes back to index 1.
    const int index = round % count;
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(S_OK, streamConfig->GetStreamCaps(index, &mt, reinterpret_cast<BYTE*>(&caps)));
    // Copied out as a value, because mt is freed before the run whose samples are compared with
    // it.
    const VideoFormat format = *videoFormatFromMediaType(*mt);
    ASSERT_EQ(S_OK, streamConfig->SetFormat(mt));
    DeleteMediaType(mt);
    const std::size_t before = g.callback->count();
    ASSERT_EQ(S_OK, g.control->Run());
    ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= before + 3; }, 10000));
    ASSERT_EQ(S_OK, g.control->Stop());
    auto samples = g.callback->samples();
    // Starts at this round's first sample; earlier ones have the sizes of other formats.
    for (std::size_t i = before; i < samples.size(); ++i) {
      ASSERT_EQ(LONG(format.imageSize), samples[i].size) << "round " << round;
      EXPECT_TRUE(readTestFrameCounter(format, samples[i].bytes.data(), samples[i].bytes.size()))
          << "round " << round << " sample " << i;
    }
  }
}

TEST(DshowThreads, ReleasingRunningGraphsRepeatedlyIsClean) {
  ScopedVirtualCameras cameras({oneFormatCamera(kMjpg, 320, 240)});
  for (int i = 0; i < 50; ++i) {
    HandBuiltGraph g;
    ASSERT_EQ(S_OK, g.build());
    ASSERT_EQ(S_OK, g.control->Run());
    // Even passes release a graph that has delivered a sample, odd ones a graph that has only just
    // been started. Neither calls Stop, so the release itself has to end the stream.
    if (i % 2 == 0) {
      ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() > 0; }, 10000));
    }
  }
}

TEST(DshowThreads, ControlsChangeWhileStreaming) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, g.source.As(amp));
  ComPtr<IKsPropertySet> props;
  ASSERT_EQ(S_OK, g.source.As(props));
  ASSERT_EQ(S_OK, g.control->Run());
  for (int i = 0; i < 200; ++i) {
    // Sweeps brightness from -64 to 64: i = 0 gives -64, 128 gives 64 and 129 starts again at -64.
    // Results in this loop go unchecked, since the point is calling while samples flow.
    amp->Set(VideoProcAmp_Brightness, (i % 129) - 64, VideoProcAmp_Flags_Manual);
    DWORD delivered = 0, returned = 0;
    props->Get(PROPSETID_TarneloVirtualCamera, kVirtualCameraFramesDelivered, nullptr, 0,
               &delivered, sizeof(delivered), &returned);
    LONG size = 0;
    g.grabber->SetBufferSamples(i % 2);
    // A null buffer asks only for the size. It can fail while buffering is off or before a sample
    // is held.
    g.grabber->GetCurrentBuffer(&size, nullptr);
    if (i % 50 == 0) g.grabber->SetCallback(g.callback.Get(), 0);
  }
  EXPECT_TRUE(processEventsUntil([&] { return g.callback->count() > 10; }, 10000));
  g.control->Stop();
}

// The source filter stopped from its own streaming thread (its callback) ends the stream
// without joining itself; the next run joins the finished thread and streams again.
TEST(DshowThreads, ASourceStoppedFromItsOwnCallbackEndsItsStream) {
  ScopedVirtualCameras cameras({oneFormatCamera(kYuy2, 320, 240)});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ComPtr<IMediaFilter> source;
  ASSERT_EQ(S_OK, g.source.As(source));
  std::atomic<bool> runReturned{false};
  std::atomic<bool> stopFromCallback{true};
  std::atomic<int> stopsInCallback{0};
  IMediaFilter* sourceFilter = source.Get();
  g.callback->onSample = [&] {
    // The order of the operands matters: callbacks that come before Run has returned do not use up
    // the single stop. The exchange then lets exactly one callback through.
    if (runReturned.load() && stopFromCallback.exchange(false)) {
      sourceFilter->Stop();
      stopsInCallback.fetch_add(1);
    }
  };
  ASSERT_EQ(S_OK, g.control->Run());
  runReturned = true;
  ASSERT_TRUE(processEventsUntil([&] { return stopsInCallback.load() == 1; }));
  // The stopping callback must have left before the count is taken as final.
  ASSERT_TRUE(processEventsUntil([&] { return g.callback->active.load() == 0; }));
  FILTER_STATE state;
  source->GetState(0, &state);
  EXPECT_EQ(State_Stopped, state);
  const std::size_t stopped = g.callback->count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(stopped, g.callback->count()) << "the stream ended with the callback that stopped it";
  // Only the source was stopped, so it is restarted directly rather than through the graph's
  // control.
  ASSERT_EQ(S_OK, source->Run(0));
  EXPECT_TRUE(processEventsUntil([&] { return g.callback->count() > stopped; }));
  ASSERT_EQ(S_OK, g.control->Stop());
}

}  // namespace
