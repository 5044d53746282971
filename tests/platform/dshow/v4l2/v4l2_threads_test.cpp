// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The V4L2 source with its streaming thread against the user-interface thread: interrupting a
// wait, a device unplugged or failing while a graph runs, controls set while frames flow.
#include <gtest/gtest.h>

#include <thread>

#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "platform/dshow/v4l2/v4l2_error.h"
#include "platform/win/windows.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// The tests set the V4L2 source's blocking wait for frames against calls from another thread, with
// a fake kernel as the driver. The first one runs the source directly on a thread of its own; the
// others build a capture graph on a fixture that offers the fake camera as a device, and collect
// the frames in the graph's callback. The main thread meanwhile unplugs the camera, makes it fail
// or sets controls, and handles events while it waits. The fixture is declared before the graph,
// so the graph is torn down first. Most tests end by checking that no buffer stays mapped.
TEST(V4l2Threads, InterruptWakesAWaitThatHasNoFrames) {
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  kernel->addDevice("video0", fakeWebcam());
  std::unique_ptr<V4l2DeviceSource> source;
  std::string error;
  ASSERT_EQ(S_OK, V4l2DeviceSource::Open(kernel, "/dev/video0", &source, &error)) << error;
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> started{false};
    std::atomic<int> status{-1};
    // Read before the thread starts, so that any change in the count means this round's wait has
    // blocked.
    const int blockedBefore = kernel->blockedPolls();
    std::thread streaming([&] {
      if (FAILED(source->startStreaming())) return;
      started = true;
      std::vector<BYTE> sample(source->currentFormat().imageSize);
      status = int(source->waitFrame(sample.data(), sample.size()).status);
      source->stopStreaming();
    });
    while (!started.load())
      std::this_thread::yield();
    // In even rounds the wait has begun when the interrupt comes; in odd ones it may not have.
    if (round % 2 == 0) {
      while (kernel->blockedPolls() == blockedBefore)
        std::this_thread::yield();
    }
    // The interrupt must also hold when it comes before the wait, as it can in odd rounds. It must
    // not outlast its round either: the same source is used 20 times, and a leftover would keep
    // the next even round's wait from blocking.
    source->interrupt();
    streaming.join();
    EXPECT_EQ(int(FrameStatus::kInterrupted), status.load()) << "round " << round;
  }
  EXPECT_EQ(0, kernel->mappings());
}

// A fake RGB24 camera whose frames count up from their sequence number.
struct GraphFixture {
  GraphFixture() {
    FakeV4l2DeviceConfig config = fakeWebcam("Graph Camera");
    config.formats = {fakeFormat(V4L2_PIX_FMT_RGB24, {{8, 4}})};
    kernel->addDevice("video0", config);
    // Every byte of a frame follows from its sequence number, of which the low 8 bits are kept:
    // frame 3 starts 3, 4, 5, and frame 256 starts at 0 again.
    kernel->setFrameSource("video0", [](const v4l2_pix_format& f, std::uint32_t sequence) {
      return FakeV4l2Frame{countingBytes(f.sizeimage, std::uint8_t(sequence))};
    });
  }
  std::shared_ptr<FakeV4l2Kernel> kernel = std::make_shared<FakeV4l2Kernel>();
  // Declared after the kernel, because members are initialised in that order and the provider
  // needs it.
  ScopedDeviceProviders real{DeviceProviderRank::kReal,
                             {std::make_shared<V4l2DeviceProvider>(kernel)}};
  ScopedVirtualCameras noVirtual{{}};
};

// The sample of an 8x4 RGB24 frame counting up from `first`: B, G, R, rows bottom-up.
std::vector<BYTE> expectedSample(std::uint8_t first) {
  const auto frame = countingBytes(8 * 4 * 3, first);
  std::vector<BYTE> sample(8 * 4 * 3);
  // A row takes 8 * 3 = 24 bytes, already a multiple of 4, so there is no padding. The top-left
  // red, frame[0], lands at (3 - 0) * 24 + 0 + 2 = 74, in the last row in memory.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c)
        sample[std::size_t((3 - y) * 24 + x * 3 + c)] = frame[std::size_t(y * 24 + x * 3 + 2 - c)];
  return sample;
}

TEST(V4l2Threads, FramesFlowThroughAGraphAsBottomUpBlueGreenRed) {
  GraphFixture f;
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  // Set before Run, so that the first samples keep their bytes too.
  g.callback->keepBytes = true;
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= 5; }, 20000));
  ASSERT_EQ(S_OK, g.control->Stop());
  const auto samples = g.callback->samples();
  for (const auto& s : samples) {
    ASSERT_EQ(96u, s.bytes.size());
    // Which frame it was shows in its first byte: the red of the top-left pixel.
    const std::uint8_t first = s.bytes[std::size_t(3 * 24 + 2)];
    // Each sample is judged by its own first byte, so a dropped frame does no harm, while a sample
    // mixed from two frames fails.
    EXPECT_EQ(expectedSample(first), s.bytes);
  }
  EXPECT_FALSE(f.kernel->state("video0").streaming);
  EXPECT_EQ(0, f.kernel->mappings());
}

TEST(V4l2Threads, UnpluggedWhileRunningGivesOneDeviceLostEventAndAStopThatReturns) {
  GraphFixture f;
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  int notifications = 0;
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_APP + 1) ++notifications;
  });
  ComPtr<IMediaEventEx> events;
  ASSERT_EQ(S_OK, g.graph.As(events));
  ASSERT_EQ(S_OK, events->SetNotifyWindow(OAHWND(window), WM_APP + 1, 0));

  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= 3; }, 20000));
  f.kernel->unplug("video0");
  ASSERT_TRUE(processEventsUntil([&] { return notifications > 0; }, 20000));
  // Whatever else might still come in has time to arrive.
  processEventsUntil([] { return false; }, 200);
  EXPECT_EQ(1, notifications);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_DEVICE_LOST, code);
  // With a timeout of 0, E_ABORT means the queue is empty: the loss was reported once.
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));

  const std::size_t delivered = g.callback->count();
  EXPECT_EQ(S_OK, g.control->Stop());
  // No sample may arrive once the count was taken, neither before nor during Stop.
  EXPECT_EQ(delivered, g.callback->count());
  EXPECT_EQ(0, f.kernel->mappings());
  // The graph must let go of the window before it is destroyed.
  events->SetNotifyWindow(0, 0, 0);
  DeallocateHWnd(window);
  events = nullptr;
  // The events interface holds a reference to the graph as well, so both have to go before the
  // device is closed. Stop alone unmaps the buffers but need not close the descriptor.
  g = HandBuiltGraph{};
  EXPECT_EQ(0, f.kernel->openDescriptors());
}

TEST(V4l2Threads, ADriverErrorWhileRunningAbortsTheGraphWithItsCode) {
  GraphFixture f;
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(S_OK, g.graph.As(events));
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= 3; }, 20000));
  // The device is still there, only dequeuing fails, so the graph must report an error abort
  // instead of a lost device.
  f.kernel->failDequeue("video0", EIO);
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 20000));
  EXPECT_EQ(EC_ERRORABORT, code);
  EXPECT_EQ(kHresultIoDevice, HRESULT(p1)) << std::hex << p1;
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0)) << "one event, code " << code;
  EXPECT_EQ(S_OK, g.control->Stop());
  EXPECT_FALSE(f.kernel->state("video0").streaming);
  EXPECT_EQ(0, f.kernel->mappings());
}

TEST(V4l2Threads, ControlsAreSetWhileFramesFlow) {
  GraphFixture f;
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ComPtr<IAMVideoProcAmp> amp;
  ASSERT_EQ(S_OK, g.source.As(amp));
  ASSERT_EQ(S_OK, g.control->Run());
  for (int i = 0; i < 200; ++i) {
    // The loop ends at i = 199, below 256, so 199 is the brightness left in the driver at the end.
    ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, i % 256, VideoProcAmp_Flags_Manual));
    LONG value = 0, flags = 0;
    ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Gain, &value, &flags));
  }
  // The loop may finish before the first frames arrive; this wait shows that streaming got through
  // the control calls.
  EXPECT_TRUE(processEventsUntil([&] { return g.callback->count() >= 3; }, 20000));
  EXPECT_EQ(S_OK, g.control->Stop());
  EXPECT_EQ(199, f.kernel->controlValue("video0", V4L2_CID_BRIGHTNESS));
}

}  // namespace
