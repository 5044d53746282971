// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The capture time of the frame decoded last: the camera's timestamp travels with the frame
// through the capture graph and the hand-off, from the V4L2 source (fake kernel) and from the
// virtual camera.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/qt_wait.h"

namespace {

// The timestamp the fake camera gives frame `sequence`: far from the clock's present, so that
// it cannot be taken for an arrival time.
std::int64_t stampOf(std::uint32_t sequence) {
  return 5'000'000'000 + std::int64_t(sequence) * 33'333;
}

// Decodes frames in the event handler until `frames` were seen; for each, the frame number the
// camera wrote into its first bytes and the capture time the object gives after decoding it.
struct Seen {
  std::uint32_t sequence;
  std::int64_t captureTime;
};
std::vector<Seen> decodeFrames(TVideoImage& image, int frames) {
  std::vector<Seen> seen;
  TBitmap bitmap;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void* data) {
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, data, sizeof sequence);
    image.GetBitmap(&bitmap);
    seen.push_back({sequence, image.FrameCaptureTime()});
  });
  EXPECT_TRUE(processEventsUntil([&] { return int(seen.size()) >= frames; }, 10000));
  image.SetOnNewVideoFrame(nullptr);
  return seen;
}

TEST(CaptureTime, IsZeroBeforeAnyFrame) {
  TVideoImage image;
  EXPECT_EQ(0, image.FrameCaptureTime());
  TBitmap bitmap;
  image.GetBitmap(&bitmap);
  EXPECT_EQ(0, image.FrameCaptureTime());
}

TEST(CaptureTime, AV4l2CamerasMonotonicTimestampReachesTheFrameUnchangedOtherwiseItsArrival) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    bool driversTime;
  };
  const Case cases[] = {
      {"monotonic", V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC, true},
      {"copied, as v4l2loopback's", V4L2_BUF_FLAG_TIMESTAMP_COPY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto kernel = std::make_shared<FakeV4l2Kernel>();
    kernel->addDevice("video0", fakeWebcam("Fake Camera"));
    kernel->setFrameSource(
        "video0", [flags = c.flags](const v4l2_pix_format& f, std::uint32_t sequence) {
          FakeV4l2Frame frame{std::vector<std::uint8_t>(f.sizeimage, 128)};
          std::memcpy(frame.bytes.data(), &sequence, sizeof sequence);
          frame.flags = flags;
          const std::int64_t stamp = stampOf(sequence);
          frame.timestamp = {time_t(stamp / 1'000'000), suseconds_t(stamp % 1'000'000)};
          return frame;
        });
    ScopedDeviceProviders real{DeviceProviderRank::kReal,
                               {std::make_shared<V4l2DeviceProvider>(kernel)}};
    ScopedVirtualCameras noVirtual{{}};
    TVideoImage image;
    const std::int64_t started = monotonicMicroseconds();
    ASSERT_EQ(0, image.VideoStart(u"#1"));
    const std::vector<Seen> seen = decodeFrames(image, 5);
    const std::int64_t ended = monotonicMicroseconds();
    image.VideoStop();
    ASSERT_GE(seen.size(), 5u);
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.sequence);
      if (c.driversTime) {
        EXPECT_EQ(stampOf(s.sequence), s.captureTime);
      } else {
        EXPECT_GE(s.captureTime, started);
        EXPECT_LE(s.captureTime, ended);
      }
    }
  }
}

TEST(CaptureTime, TheVirtualCamerasFramesCarryTheTimeTheyWereMade) {
  VirtualCameraConfig config;
  config.codes = {kYuy2};
  config.sizes = {{64, 48}};
  ScopedVirtualCameras cameras{{config}};
  ScopedDeviceProviders noReal{DeviceProviderRank::kReal, {}};
  TVideoImage image;
  const std::int64_t started = monotonicMicroseconds();
  ASSERT_EQ(0, image.VideoStart(u"#1"));
  std::vector<std::int64_t> times;
  std::vector<std::int64_t> decodedBy;
  TBitmap bitmap;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    image.GetBitmap(&bitmap);
    times.push_back(image.FrameCaptureTime());
    decodedBy.push_back(monotonicMicroseconds());
  });
  ASSERT_TRUE(processEventsUntil([&] { return times.size() >= 4; }, 10000));
  image.VideoStop();
  for (std::size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(times[i], started);
    EXPECT_LE(times[i], decodedBy[i]);
    // Never older than the frame shown before (the same one when two frame messages found
    // the same newest frame).
    if (i > 0) {
      EXPECT_GE(times[i], times[i - 1]);
    }
  }
}

}  // namespace
