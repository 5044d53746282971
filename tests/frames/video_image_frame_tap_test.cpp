// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frame tap: every frame in capture order with its valid bytes, format and capture time,
// also the frames the hand-off drops; a failing tap costs the hand-off nothing; a tap replaced
// while the camera runs is never called again.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/frames/video_image_test_peer.h"
#include "tests/support/qt_wait.h"

namespace {

using Peer = TVideoImageTestPeer;

constexpr DWORD kMJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// What a tap saw of one frame (the bytes copied, as a tap must).
struct Tapped {
  std::vector<BYTE> bytes;
  SampleFormatTag format;
  std::int64_t captureTime;
  std::uint64_t sequence;
};

class FrameTapTest : public ::testing::Test {
 protected:
  FrameTapTest() : clockScope_(&clock_) { Peer::SetIdleTick(image_, clock_.load()); }

  void SetRecordingTap() {
    image_.SetFrameTap([this](const TVideoFrame& f) {
      tapped_.push_back(
          {std::vector<BYTE>(f.Data, f.Data + f.Length), f.Format, f.CaptureTime, f.Sequence});
    });
  }
  static SampleFormatTag Tag(DWORD code, std::int64_t time, LONG length = 0) {
    return {4, 2, code, time, length};
  }

  std::atomic<DWORD> clock_{500000};
  ScopedTimeSource clockScope_;
  TVideoImage image_;
  std::vector<Tapped> tapped_;
};

TEST_F(FrameTapTest, SeesEveryFrameInOrderAlsoThoseTheHandOffDrops) {
  SetRecordingTap();
  std::vector<BYTE> frame(16);
  for (int i = 0; i < 6; ++i) {
    // Frames 2 and 3 arrive while the user interface has not been idle for over a second.
    clock_ = 500000 + (i == 2 || i == 3 ? 1001 : 0);
    frame.assign(16, BYTE(i + 1));
    Peer::DeliverTagged(image_, frame, Tag(kYUY2, 1000 + i));
  }
  EXPECT_EQ(image_.FramesSkipped(), 2);  // the hand-off's own count is untouched by the tap
  ASSERT_EQ(tapped_.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tapped_[i].bytes, std::vector<BYTE>(16, BYTE(i + 1)));
    EXPECT_EQ(tapped_[i].captureTime, 1000 + i);
    EXPECT_EQ(tapped_[i].format, Tag(kYUY2, 1000 + i));
    EXPECT_EQ(tapped_[i].sequence, std::uint64_t(i + 1));
  }
}

TEST_F(FrameTapTest, GetsTheFramesValidBytesNotItsBuffersSize) {
  SetRecordingTap();
  struct Case {
    const char* what;
    LONG dataLength;
    std::size_t expected;
  };
  const Case cases[] = {
      {"a Motion-JPEG frame filling part of its buffer", 5, 5},
      {"a source that does not say", 0, 12},
      {"a length beyond the buffer", 40, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tapped_.clear();
    std::vector<BYTE> buffer(12);
    for (std::size_t i = 0; i < buffer.size(); ++i)
      buffer[i] = BYTE(i + 1);
    Peer::DeliverTagged(image_, buffer, Tag(kMJPG, 7, c.dataLength));
    ASSERT_EQ(tapped_.size(), 1u);
    EXPECT_EQ(tapped_[0].bytes, std::vector<BYTE>(buffer.begin(), buffer.begin() + c.expected));
  }
}

TEST_F(FrameTapTest, ATapThatThrowsCostsTheHandOffNoFrame) {
  int calls = 0;
  image_.SetFrameTap([&](const TVideoFrame&) {
    ++calls;
    throw std::runtime_error("tap failed");
  });
  int events = 0;
  image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++events; });
  for (int i = 0; i < 3; ++i) {
    const std::int32_t before = Peer::NewestSlot(image_);
    std::vector<BYTE> frame(8, BYTE(0x40 + i));
    Peer::DeliverTagged(image_, frame, Tag(kYUY2, 1));
    EXPECT_NE(Peer::NewestSlot(image_), before);
    EXPECT_EQ(Peer::Slot(image_, Peer::NewestSlot(image_))[0], BYTE(0x40 + i));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(events, 3);
  EXPECT_EQ(image_.FramesSkipped(), 0);
}

TEST_F(FrameTapTest, AnEmptyTapTakesTheTapAway) {
  SetRecordingTap();
  std::vector<BYTE> frame(8);
  Peer::Deliver(image_, frame);
  image_.SetFrameTap(nullptr);
  Peer::Deliver(image_, frame);
  EXPECT_EQ(tapped_.size(), 1u);
}

VirtualCameraConfig fastCamera() {
  VirtualCameraConfig c;
  c.codes = {kYUY2};
  c.sizes = {{320, 240}};
  c.framesPerSecond = 0;  // as fast as frames are taken
  return c;
}

TEST(FrameTapThreadsTest, ATapReplacedWhileTheCameraRunsIsNeverCalledAfterwards) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({fastCamera()});
  TVideoImage image;
  ASSERT_EQ(image.VideoStart(u"#1"), 0);
  std::atomic<int> lateCalls{0};
  std::uint64_t lastSequence = 0;
  int outOfOrder = 0;
  for (int round = 0; round < 50; ++round) {
    // Owned by this round: once SetFrameTap returns, the replaced tap's state may go.
    auto released = std::make_unique<std::atomic<bool>>(false);
    auto calls = std::make_unique<std::atomic<int>>(0);
    image.SetFrameTap([released = released.get(), calls = calls.get(), &lateCalls, &lastSequence,
                       &outOfOrder](const TVideoFrame& f) {
      if (released->load()) lateCalls.fetch_add(1);
      if (f.Sequence <= lastSequence) ++outOfOrder;
      lastSequence = f.Sequence;
      calls->fetch_add(1);
      // A call still running when the tap is replaced would see its state released here.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (released->load()) lateCalls.fetch_add(1);
    });
    EXPECT_TRUE(processEventsUntil([&] { return calls->load() >= 3; }, 5000));
    image.SetFrameTap(round % 2 ? nullptr : TVideoFrameTap([](const TVideoFrame&) {}));
    released->store(true);
    processEventsUntil([] { return false; }, 10);
  }
  image.VideoStop();
  EXPECT_EQ(lateCalls, 0);
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_GT(lastSequence, 100u);
}

}  // namespace
