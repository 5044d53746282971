// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the video image object with the virtual camera: starting, stopping, pausing, the
// format dialog, the settings facade and the resolution switch.
#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>

#include "frames/video_image.h"
#include "platform/com/property_frame.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/frames/video_image_test_peer.h"
#include "tests/support/qt_wait.h"

namespace {

VirtualCameraConfig camera(const char16_t* name, std::vector<DWORD> codes = {kYuy2}) {
  VirtualCameraConfig c;
  c.friendlyName = name;
  c.codes = std::move(codes);
  c.sizes = {{640, 480}, {320, 240}};
  c.framesPerSecond = 60;
  return c;
}

// The decoded bitmap as a top-down R, G, B picture.
std::vector<std::uint8_t> topDownRgb(TBitmap& bmp) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < bmp.Height(); ++y) {
    const auto* p = static_cast<const std::uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < bmp.Width(); ++x)
      rgb.insert(rgb.end(), {p[3 * x + 2], p[3 * x + 1], p[3 * x]});
  }
  return rgb;
}

class VideoImageCaptureTest : public ::testing::Test {
 protected:
  VideoImageCaptureTest()
      : cameras_({camera(u"Front Camera"), camera(u"Back Camera", {kRgb24, kI420})}) {}

  ScopedDeviceProviders noRealCameras_{DeviceProviderRank::kReal, {}};  // only ours are listed

  // Waits for `count` new-frame events.
  bool WaitForFrames(int count) { return WaitForFramesWithin(count, 10000); }
  bool WaitForFramesWithin(int count, int timeoutMs) {
    int seen = 0;
    image_.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++seen; });
    bool ok = processEventsUntil([&] { return seen >= count; }, timeoutMs);
    image_.SetOnNewVideoFrame(nullptr);
    return ok;
  }

  ScopedVirtualCameras cameras_;
  TVideoImage image_;
};

TEST_F(VideoImageCaptureTest, StartByNameSizesTheBitmapAndDeliversTheCamerasPicture) {
  ASSERT_EQ(image_.VideoStart(u"  front camera "), 0);
  EXPECT_TRUE(image_.VideoRunning());
  EXPECT_FALSE(image_.IsPaused());
  EXPECT_EQ(image_.VideoWidth(), 640);
  EXPECT_EQ(image_.VideoHeight(), 480);
  EXPECT_EQ(image_.FourCC(), kYuy2);
  TBitmap& bitmap = TVideoImageTestPeer::Bitmap(image_);
  EXPECT_EQ(bitmap.Width(), 640);  // before any frame arrived
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);

  ASSERT_TRUE(WaitForFrames(3));
  TBitmap picture;
  image_.GetBitmap(&picture);
  std::vector<std::uint8_t> rgb = topDownRgb(picture);
  std::optional<std::uint32_t> frame = readRgbFrameCounter(640, 480, rgb.data());
  ASSERT_TRUE(frame.has_value());
  // The colour bars: decoded YUY2 lies within a few steps of the camera's own picture.
  for (int x : {5, 100, 300, 500, 630}) {
    Rgb want = testPicturePixel(640, 480, *frame, x, 240);
    const std::uint8_t* got = &rgb[3 * (240 * 640 + x)];
    EXPECT_NEAR(got[0], want.r, 4) << "x " << x;
    EXPECT_NEAR(got[1], want.g, 4) << "x " << x;
    EXPECT_NEAR(got[2], want.b, 4) << "x " << x;
  }
  image_.VideoStop();
  EXPECT_FALSE(image_.VideoRunning());
  EXPECT_EQ(image_.FramesPerSecond(), 0.0);
  EXPECT_EQ(image_.VideoWidth(), 640);  // the last stream's values stay
}

TEST_F(VideoImageCaptureTest, UnknownNameFailsAndLeavesThePreviousStreamSize) {
  ASSERT_EQ(image_.VideoStart(u"#2"), 0);  // RGB24 640 x 480
  EXPECT_EQ(image_.FourCC(), 0u);
  EXPECT_EQ(image_.VideoStart(u"Side Camera"), 1);
  EXPECT_FALSE(image_.VideoRunning());
  EXPECT_FALSE(image_.IsPaused());
  EXPECT_EQ(image_.VideoWidth(), 640);
  EXPECT_EQ(image_.VideoHeight(), 480);
  TVideoImage fresh;
  EXPECT_EQ(fresh.VideoStart(u"#3"), 1);
  EXPECT_EQ(fresh.VideoWidth(), 0);
}

TEST_F(VideoImageCaptureTest, RestartResetsTheSkipCounter) {
  ASSERT_EQ(image_.VideoStart(u"#1"), 0);
  // Without an idle moment for more than a second, every frame is dropped at the source.
  TVideoImageTestPeer::SetIdleTick(image_, timeGetTime() - 5000);
  QThread::msleep(200);
  EXPECT_GT(image_.FramesSkipped(), 0);
  TVideoImageTestPeer::SetIdleTick(image_, timeGetTime());
  ASSERT_EQ(image_.VideoStart(u"#1"), 0);
  EXPECT_EQ(image_.FramesSkipped(), 0);
  EXPECT_TRUE(WaitForFrames(2));
}

TEST_F(VideoImageCaptureTest, PauseAndResumeChangeOnlyThePlayState) {
  ASSERT_EQ(image_.VideoStart(u""), 0);
  image_.VideoPause();
  EXPECT_TRUE(image_.IsPaused());
  EXPECT_TRUE(image_.VideoRunning());
  image_.VideoResume();
  EXPECT_FALSE(image_.IsPaused());
  EXPECT_TRUE(WaitForFrames(2));
  image_.VideoStop();
  EXPECT_FALSE(image_.IsPaused());
}

TEST_F(VideoImageCaptureTest, FormatDialogChoosing320x240ResizesStreamAndBitmap) {
  ASSERT_EQ(image_.VideoStart(u"Front Camera"), 0);
  bool shown = false;
  ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest& request) {
    shown = true;
    ComPtr<IAMStreamConfig> config;
    if (request.objects.empty() || FAILED(request.objects[0].As(config))) return E_FAIL;
    int count = 0, size = 0;
    config->GetNumberOfCapabilities(&count, &size);
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps{};
      if (FAILED(config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)))) continue;
      HRESULT hr = S_FALSE;
      if (caps.InputSize.cx == 320 && caps.InputSize.cy == 240) hr = config->SetFormat(pmt);
      DeleteMediaType(pmt);
      if (hr == S_OK) return S_OK;
    }
    return E_FAIL;
  });
  image_.ShowProperty_Stream();
  EXPECT_TRUE(shown);
  EXPECT_EQ(image_.VideoWidth(), 320);
  EXPECT_EQ(image_.VideoHeight(), 240);
  EXPECT_EQ(TVideoImageTestPeer::Bitmap(image_).Width(), 320);
  EXPECT_TRUE(image_.VideoRunning());
  ASSERT_TRUE(WaitForFrames(2));
  TBitmap picture;
  image_.GetBitmap(&picture);
  std::vector<std::uint8_t> rgb = topDownRgb(picture);
  EXPECT_TRUE(readRgbFrameCounter(320, 240, rgb.data()).has_value());  // decoded at 320 x 240
}

TEST_F(VideoImageCaptureTest, PropertySettingsMapAutoModeAsCallersExpect) {
  ASSERT_EQ(image_.VideoStart(u"Front Camera"), 0);
  std::int32_t mn, mx, step, def, actual;
  bool autoMode = false;
  ASSERT_EQ(image_.GetVideoPropertySettings(VP_Brightness, mn, mx, step, def, actual, autoMode),
            S_OK);
  EXPECT_EQ(std::vector<int>({mn, mx, step, def}), std::vector<int>({-64, 64, 1, 0}));
  EXPECT_TRUE(autoMode);  // the flags word 2 reads as AutoMode true

  // AutoMode false is written as the flags word 1, which reads back as false.
  ASSERT_EQ(image_.SetVideoPropertySettings(VP_Gain, 50, false), S_OK);
  ASSERT_EQ(image_.GetVideoPropertySettings(VP_Gain, mn, mx, step, def, actual, autoMode), S_OK);
  EXPECT_EQ(actual, 50);
  EXPECT_FALSE(autoMode);
  ASSERT_EQ(image_.SetVideoPropertySettings(VP_Gain, 60, true), S_OK);
  ASSERT_EQ(image_.GetVideoPropertySettings(VP_Gain, mn, mx, step, def, actual, autoMode), S_OK);
  EXPECT_EQ(actual, 60);
  EXPECT_TRUE(autoMode);

  // A property the device lacks: its failure with the default outputs.
  HRESULT hr = image_.GetVideoPropertySettings(VP_Gamma, mn, mx, step, def, actual, autoMode);
  EXPECT_LT(hr, 0);
  EXPECT_EQ(std::vector<int>({mn, mx, step, def, actual}), std::vector<int>({-1, -1, 0, 0, 0}));
  EXPECT_TRUE(autoMode);
}

TEST_F(VideoImageCaptureTest, ResolutionSwitchFollowsTheListedFormat) {
  ASSERT_EQ(image_.VideoStart(u"Back Camera"), 0);
  TStringList sizes;
  image_.GetListOfSupportedVideoSizes(&sizes);
  std::vector<String> lines;
  for (int i = 0; i < sizes.Count(); ++i)
    lines.push_back(sizes[i]);
  EXPECT_EQ(lines, std::vector<String>({u"320*240  (RGB )", u"320*240  (I420)", u"640*480  (RGB )",
                                        u"640*480  (I420)"}));
  image_.SetResolutionByIndex(1);
  EXPECT_EQ(image_.VideoWidth(), 320);
  EXPECT_EQ(image_.VideoHeight(), 240);
  EXPECT_EQ(image_.FourCC(), kI420);
  EXPECT_EQ(TVideoImageTestPeer::Bitmap(image_).Height(), 240);
  image_.SetResolutionByIndex(2);
  EXPECT_EQ(image_.VideoWidth(), 640);
  EXPECT_EQ(image_.FourCC(), 0u);
  image_.SetResolutionByIndex(7);  // outside the list: nothing changes
  EXPECT_EQ(image_.VideoWidth(), 640);
  EXPECT_TRUE(WaitForFrames(2));
}

TEST_F(VideoImageCaptureTest, TheGraphEventsOfTheRunningCaptureAreReadOnceEach) {
  LONG code = 0;
  EXPECT_FALSE(image_.nextGraphEvent(code)) << "no capture";
  ASSERT_EQ(image_.VideoStart(u"Front Camera"), 0);
  EXPECT_TRUE(WaitForFrames(2));
  EXPECT_FALSE(image_.nextGraphEvent(code)) << "a running camera posts no event";

  VirtualCameraConfig unplugged = camera(u"Unplugged Camera");
  unplugged.lostAfterFrames = 3;
  ScopedVirtualCameras cameras({unplugged});
  ASSERT_EQ(image_.VideoStart(u"Unplugged Camera"), 0);
  bool read = false;
  ASSERT_TRUE(
      processEventsUntil([&] { return read = read || image_.nextGraphEvent(code); }, 10000));
  EXPECT_EQ(code, EC_DEVICE_LOST);
  EXPECT_FALSE(image_.nextGraphEvent(code)) << "each event is read once";
  // The capture stays as it was: what to do about the loss is the caller's choice.
  EXPECT_TRUE(image_.VideoRunning());
  image_.VideoStop();
  EXPECT_FALSE(image_.nextGraphEvent(code));
}

TEST_F(VideoImageCaptureTest, ReleasingTheObjectWhileCapturingStopsTheCaptureFirst) {
  auto image = std::make_unique<TVideoImage>();
  ASSERT_EQ(image->VideoStart(u"#1"), 0);
  QThread::msleep(100);
  image.reset();  // no frame callback may reach the released object (ASan would see it)
  QThread::msleep(50);
  QCoreApplication::processEvents();
}

}  // namespace

namespace {

// A stop asked for from within a dialog's message loop (a lost camera, a handler of the
// new-frame event) must leave the dialog's call running on a live capture object, end the
// capture once the dialog has returned, and let the next start work.
TEST_F(VideoImageCaptureTest, AStopWhileADialogIsOpenEndsTheCaptureAfterTheDialog) {
  struct Case {
    const char* dialog;
    void (TVideoImage::*show)();
  };
  for (const Case& c : {Case{"camera options", &TVideoImage::ShowProperty},
                        Case{"video options", &TVideoImage::ShowProperty_Stream}}) {
    ASSERT_EQ(image_.VideoStart(u"Front Camera"), 0) << c.dialog;
    ASSERT_TRUE(WaitForFrames(2)) << c.dialog;
    bool shown = false;
    ScopedPropertyFramePresenter presenter([&](const PropertyFrameRequest&) {
      shown = true;
      image_.VideoStop();
      EXPECT_FALSE(image_.VideoRunning()) << c.dialog;
      // The dialog's own message loop goes on for a while after the stop.
      processEventsUntil([] { return false; }, 100);
      return S_OK;
    });
    (image_.*c.show)();
    EXPECT_TRUE(shown) << c.dialog;
    EXPECT_FALSE(image_.VideoRunning()) << c.dialog;
    EXPECT_EQ(image_.FramesPerSecond(), 0.0) << c.dialog;
    // No frame arrives any more (after those posted before the stop): the capture has ended.
    QCoreApplication::processEvents();
    EXPECT_FALSE(WaitForFramesWithin(1, 300)) << c.dialog;
  }
  ASSERT_EQ(image_.VideoStart(u"Front Camera"), 0);
  EXPECT_TRUE(WaitForFrames(2));
}

}  // namespace
