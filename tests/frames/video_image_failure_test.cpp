// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Why a start failed, and why a running capture stopped: the video image object's last failure,
// over the V4L2 source on the fake kernel.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "frames/video_image.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/qt_wait.h"

namespace {

const String kBandwidthMessage =
    u"Fake Camera: the camera needs more USB bandwidth than is free. Choose a compressed "
    u"format such as Motion-JPEG, a smaller size or a lower frame rate, or plug the camera "
    u"into another USB port.";

class VideoImageFailureTest : public ::testing::Test {
 protected:
  VideoImageFailureTest() {
    kernel_->addDevice("video0", fakeWebcam("Fake Camera"));
    FakeV4l2DeviceConfig busy = fakeWebcam("Busy Camera");
    busy.busy = true;
    kernel_->addDevice("video1", busy);
    kernel_->setFrameSource("video0", [](const v4l2_pix_format& f, std::uint32_t) {
      return FakeV4l2Frame{std::vector<std::uint8_t>(f.sizeimage, 128)};
    });
  }

  // Waits for the next graph event of the running capture; 0 when none came.
  LONG WaitForGraphEvent() {
    LONG code = 0;
    bool read = false;
    processEventsUntil([&] { return read = read || image_.nextGraphEvent(code); }, 10000);
    return read ? code : 0;
  }

  bool WaitForFrames(int count) {
    int seen = 0;
    image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++seen; });
    const bool ok = processEventsUntil([&] { return seen >= count; }, 10000);
    image_.SetOnNewVideoFrame(nullptr);
    return ok;
  }

  std::shared_ptr<FakeV4l2Kernel> kernel_ = std::make_shared<FakeV4l2Kernel>();
  ScopedDeviceProviders v4l2_{DeviceProviderRank::kReal,
                              {std::make_shared<V4l2DeviceProvider>(kernel_)}};
  ScopedDeviceProviders noVirtualCameras_{DeviceProviderRank::kVirtual, {}};
  TVideoImage image_;
};

TEST_F(VideoImageFailureTest, AFailedStartSaysWhyAndTheNextStartThatWorksClearsIt) {
  struct Case {
    const char16_t* request;
    HRESULT code;
    const char16_t* message;
  };
  const Case cases[] = {
      {u"Busy Camera", HRESULT_DEVICE_BUSY,
       u"Busy Camera: the camera is in use by another program."},
      {u" Nobody ", VFW_E_NOT_FOUND, u"No camera \"Nobody\" was found."},
      {u"#7", VFW_E_NOT_FOUND, u"No camera \"#7\" was found."},
  };
  EXPECT_FALSE(image_.LastFailure().Failed()) << "none before any start";
  for (const Case& c : cases) {
    EXPECT_EQ(1, image_.VideoStart(c.request)) << toUtf8(c.request);
    EXPECT_FALSE(image_.VideoRunning());
    EXPECT_EQ(c.code, image_.LastFailure().Code) << std::hex << image_.LastFailure().Code;
    EXPECT_EQ(toUtf8(c.message), toUtf8(image_.LastFailure().Message));
  }
  ASSERT_EQ(0, image_.VideoStart(u"Fake Camera"));
  EXPECT_EQ(S_OK, image_.LastFailure().Code);
  EXPECT_TRUE(image_.LastFailure().Message.empty());
  EXPECT_TRUE(WaitForFrames(2));
}

TEST_F(VideoImageFailureTest, TooLittleUsbBandwidthAtTheStartIsToldWithItsRemedy) {
  kernel_->failStreamOn("video0", ENOSPC);
  // The device refuses to stream on the streaming thread, after the start has returned.
  ASSERT_EQ(0, image_.VideoStart(u"Fake Camera"));
  EXPECT_TRUE(image_.VideoRunning());
  EXPECT_FALSE(image_.LastFailure().Failed()) << "known once the graph's event is taken";
  EXPECT_EQ(EC_ERRORABORT, WaitForGraphEvent());
  EXPECT_EQ(kHresultUsbBandwidth, image_.LastFailure().Code)
      << std::hex << image_.LastFailure().Code;
  EXPECT_EQ(toUtf8(kBandwidthMessage), toUtf8(image_.LastFailure().Message));
  // The device is asked to stream twice in this start: reading the stream's format stops the
  // graph and runs it again. Each run requests its buffers, fails at STREAMON and frees them, and
  // the first failure's event can be read while the second run still holds its buffers: what
  // counts is that they go.
  EXPECT_TRUE(processEventsUntil([&] { return kernel_->state("video0").buffers == 0; }, 5000))
      << "the failed run let its buffers go";
}

TEST_F(VideoImageFailureTest, TooLittleUsbBandwidthAfterASizeSwitchIsToldTheSameWay) {
  ASSERT_EQ(0, image_.VideoStart(u"Fake Camera"));
  ASSERT_TRUE(WaitForFrames(2));
  TStringList sizes;
  image_.GetListOfSupportedVideoSizes(&sizes);
  ASSERT_EQ(u"32*24  (YUY2)", sizes[0]);

  kernel_->failStreamOn("video0", ENOSPC);
  image_.SetResolutionByIndex(0);
  EXPECT_EQ(32, image_.VideoWidth());
  EXPECT_EQ(EC_ERRORABORT, WaitForGraphEvent());
  EXPECT_EQ(kHresultUsbBandwidth, image_.LastFailure().Code);
  EXPECT_EQ(toUtf8(kBandwidthMessage), toUtf8(image_.LastFailure().Message));

  // Once the bus has room, starting again works and the failure is gone.
  kernel_->failStreamOn("video0", 0);
  ASSERT_EQ(0, image_.VideoStart(u"Fake Camera"));
  EXPECT_FALSE(image_.LastFailure().Failed());
  EXPECT_TRUE(WaitForFrames(2));
}

}  // namespace
