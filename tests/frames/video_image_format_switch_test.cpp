// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the video image object across size and format switches and restarts with the
// virtual camera: a frame captured in the previous format is never shown under the new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/string_list.h"
#include "tests/frames/video_image_test_peer.h"
#include "tests/support/qt_wait.h"

namespace {

using Peer = TVideoImageTestPeer;

std::vector<std::uint8_t> topDownRgb(TBitmap& bmp) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t(bmp.Width()) * bmp.Height() * 3);
  for (int y = 0; y < bmp.Height(); ++y) {
    const auto* p = static_cast<const std::uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < bmp.Width(); ++x)
      rgb.insert(rgb.end(), {p[3 * x + 2], p[3 * x + 1], p[3 * x]});
  }
  return rgb;
}

bool samePicture(TBitmap& a, TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && topDownRgb(a) == topDownRgb(b);
}

VirtualCameraConfig switchingCamera(const char16_t* name, std::vector<DWORD> codes) {
  VirtualCameraConfig c;
  c.friendlyName = name;
  c.codes = std::move(codes);
  // YUY2 960 × 720 and I420 1280 × 720 have the same byte size, 1382400.
  c.sizes = {{320, 240}, {640, 480}, {960, 720}, {1280, 720}};
  c.framesPerSecond = 60;
  return c;
}

// Checks each picture GetBitmap gives: a decoded frame must be the camera's picture at the
// current size (its frame counter readable), anything else must leave the bitmap as it was:
// never the "Unknown compression" mark, never an old frame decoded under the new format.
class PictureChecker {
 public:
  explicit PictureChecker(TVideoImage& image) : image_(image) {}

  void check(const std::string& when) {
    TBitmap before;
    before.Assign(&Peer::Bitmap(image_));
    TBitmap picture;
    image_.GetBitmap(&picture);
    if (image_.FrameDecoded()) {
      ++decoded;
      std::vector<std::uint8_t> rgb = topDownRgb(picture);
      const bool sized =
          picture.Width() == image_.VideoWidth() && picture.Height() == image_.VideoHeight();
      if (!sized || !readRgbFrameCounter(picture.Width(), picture.Height(), rgb.data()))
        failures.push_back(when + ": a garbled picture was reported as decoded");
    } else if (!samePicture(picture, before)) {
      failures.push_back(when + ": an undecoded frame changed the picture (the mark?)");
    }
  }

  int decoded = 0;
  std::vector<std::string> failures;

 private:
  TVideoImage& image_;
};

class FormatSwitchTest : public ::testing::Test {
 protected:
  ScopedDeviceProviders noRealCameras_{DeviceProviderRank::kReal, {}};
  ScopedVirtualCameras cameras_{{switchingCamera(u"Switching Camera", {kI420, kYuy2, kRgb24}),
                                 switchingCamera(u"Other Camera", {kYuy2})}};
  TVideoImage image_;
  PictureChecker checker_{image_};
};

// Each switch is made from inside a new-frame event, so that the frame being handled (and the
// frames queued behind it) were captured in the previous format; the picture is then fetched
// in the same event, and in the events that follow.
TEST_F(FormatSwitchTest, TwentySwitchesWhileFramesAreQueuedShowNoMarkedOrGarbledPicture) {
  ASSERT_EQ(image_.VideoStart(u"Switching Camera"), 0);
  TStringList sizes;
  image_.GetListOfSupportedVideoSizes(&sizes);
  const auto position = [&](const char16_t* entry) {
    for (int i = 0; i < sizes.Count(); ++i)
      if (sizes[i] == entry) return i;
    ADD_FAILURE() << "no entry " << toUtf8(entry);
    return 0;
  };
  // The equal-byte-size pair back to back, then other sizes and codes.
  const std::vector<int> cycle = {
      position(u"1280*720  (I420)"), position(u"960*720  (YUY2)"), position(u"320*240  (RGB )"),
      position(u"640*480  (I420)"),  position(u"960*720  (I420)"),
  };

  // Two decoded frames in each format, then the next switch.
  int switches = 0;
  int decodedSinceSwitch = 0;
  image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    const std::string when = "switch " + std::to_string(switches);
    checker_.check(when);
    if (image_.FrameDecoded() && ++decodedSinceSwitch == 2 && switches < 20) {
      image_.SetResolutionByIndex(cycle[std::size_t(switches) % cycle.size()]);
      ++switches;
      decodedSinceSwitch = 0;
      checker_.check(when + ", in the same event after the switch");
    }
  });
  ASSERT_TRUE(processEventsUntil([&] { return switches == 20 && decodedSinceSwitch >= 2; }, 60000))
      << "switches made: " << switches;
  image_.SetOnNewVideoFrame(nullptr);
  for (const std::string& failure : checker_.failures)
    ADD_FAILURE() << failure;
}

TEST_F(FormatSwitchTest, ARestartInAnotherFormatNeverDecodesThePreviousCapturesFrame) {
  ASSERT_EQ(image_.VideoStart(u"Switching Camera"), 0);  // I420 320 × 240
  ASSERT_TRUE(processEventsUntil([&] {
    checker_.check("first capture");
    return checker_.decoded >= 2;
  }));
  // Until the event loop next goes idle the new capture's frames are dropped at the source,
  // so the slots hold only the first capture's frames when the picture is asked for.
  Peer::SetIdleTick(image_, timeGetTime() - 5000);
  ASSERT_EQ(image_.VideoStart(u"Other Camera"), 0);  // YUY2 320 × 240: the same size
  checker_.check("before the first frame of the restart");
  EXPECT_FALSE(image_.FrameDecoded());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        checker_.check("restarted");
        return checker_.decoded >= 3;
      },
      10000));
  for (const std::string& failure : checker_.failures)
    ADD_FAILURE() << failure;
}

// A restart whose camera has sent nothing yet: the previous capture's frame, left in its slot
// in another format, is not shown, and the new capture's count of skipped frames stays 0, for
// that frame was captured before the start.
TEST_F(FormatSwitchTest, APreviousCapturesFrameDroppedAfterARestartIsNotCountedAsSkipped) {
  // Its samples are all empty, which never reach the frame callback: nothing replaces the
  // first capture's frames in the ring.
  VirtualCameraConfig silent = switchingCamera(u"Silent Camera", {kYuy2});
  silent.sampleFault = [](std::uint64_t) { return SampleFault::kEmpty; };
  ScopedVirtualCameras cameras{{switchingCamera(u"Switching Camera", {kI420}), silent}};
  for (const bool stopFirst : {false, true}) {
    const std::string when = stopFirst ? "restart after a stop" : "restart while running";
    ASSERT_EQ(image_.VideoStart(u"Switching Camera"), 0);  // I420 320 × 240
    const int decoded = checker_.decoded;
    ASSERT_TRUE(processEventsUntil([&] {
      checker_.check(when + ", first capture");
      return checker_.decoded >= decoded + 2;
    }));
    if (stopFirst) image_.VideoStop();
    ASSERT_EQ(image_.VideoStart(u"Silent Camera"), 0) << when;  // YUY2 320 × 240
    checker_.check(when);
    EXPECT_FALSE(image_.FrameDecoded()) << when;
    EXPECT_EQ(image_.FramesSkipped(), 0) << when;
    processEventsUntil([] { return false; }, 300);
    checker_.check(when + ", later");
    EXPECT_EQ(image_.FramesSkipped(), 0) << when << ", later";
  }
  for (const std::string& failure : checker_.failures)
    ADD_FAILURE() << failure;
}

}  // namespace
