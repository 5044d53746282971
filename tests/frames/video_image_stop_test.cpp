// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of stopping the video image object against a capture graph whose teardown fails.
#include <gtest/gtest.h>

#include <stdexcept>

#include "frames/video_image.h"
#include "platform/dshow/video_format.h"
#include "tests/support/fake_dshow.h"

namespace {

class VideoImageStopTest : public ::testing::Test {
 protected:
  VideoImageStopTest() {
    rig_.streamConfig->biWidth = 320;
    rig_.streamConfig->biHeight = 240;
    rig_.streamConfig->biCompression = kYuy2;
  }

  fake_dshow::FakeCaptureRig rig_;
};

// The graph's stop raises while the capture is released: the stop swallows it, the object is
// idle, and the callbacks are withdrawn all the same.
TEST_F(VideoImageStopTest, StopSwallowsAnExceptionRaisedByTheGraphsTeardown) {
  TVideoImage image;
  ASSERT_EQ(image.VideoStart(u""), 0);
  ASSERT_TRUE(image.VideoRunning());
  rig_.graph->onStop = [] { throw std::runtime_error("graph stop failed"); };
  image.VideoStop();
  EXPECT_FALSE(image.VideoRunning());
  EXPECT_FALSE(rig_.grabber->callback);
  EXPECT_EQ(rig_.graph->notifyWindow, 0);

  // The object can start again.
  rig_.graph->onStop = nullptr;
  EXPECT_EQ(image.VideoStart(u""), 0);
  EXPECT_TRUE(image.VideoRunning());
}

TEST_F(VideoImageStopTest, RestartSwallowsAnExceptionRaisedByTheFirstCapturesTeardown) {
  TVideoImage image;
  ASSERT_EQ(image.VideoStart(u""), 0);
  int stops = 0;
  rig_.graph->onStop = [&] {
    if (stops++ == 0) throw std::runtime_error("graph stop failed");
  };
  EXPECT_EQ(image.VideoStart(u""), 0);
  EXPECT_TRUE(image.VideoRunning());
}

}  // namespace
