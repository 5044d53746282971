// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Stress tests of the video image object with the virtual camera: unthrottled frames reach
// the handler whole and in order, and captures start and stop at a high rate without a hang.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWidget>
#include <cstring>

#include "frames/video_image.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/qt_wait.h"

namespace {

VirtualCameraConfig fastCamera(DWORD code) {
  VirtualCameraConfig c;
  c.codes = {code};
  c.sizes = {{320, 240}};
  c.framesPerSecond = 0;  // as fast as frames are taken
  return c;
}

// Runs the event loop for `ms` milliseconds.
void runFor(int ms) {
  QElapsedTimer t;
  t.start();
  processEventsUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

TEST(VideoImageStressTest, UnthrottledFramesReachTheHandlerWholeAndInOrder) {
  for (DWORD code : {kI420, kRgb24}) {
    ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
    ScopedVirtualCameras cameras({fastCamera(code)});
    const VideoFormat format = makeVideoFormat(code, 320, 240, 0);
    std::vector<std::uint8_t> expected(format.imageSize);
    int frames = 0, torn = 0, backwards = 0;
    std::uint32_t last = 0;
    TVideoImage image;
    TBitmap picture;
    image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void* data) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      std::optional<std::uint32_t> n = readTestFrameCounter(format, bytes, format.imageSize);
      if (!n) {
        ++torn;
        return;
      }
      renderTestFrame(format, *n, 0, expected.data());
      if (std::memcmp(expected.data(), bytes, format.imageSize) != 0) ++torn;
      if (frames > 0 && *n < last) ++backwards;
      last = *n;
      ++frames;
      image.GetBitmap(&picture);  // decode as the viewer does, while frames keep coming
    });
    ASSERT_EQ(image.VideoStart(u"#1"), 0);
    runFor(2500);
    image.VideoStop();
    EXPECT_GT(frames, 20) << "code " << code;
    EXPECT_EQ(torn, 0) << "code " << code;
    EXPECT_EQ(backwards, 0) << "code " << code;
  }
}

TEST(VideoImageStressTest, StartAndStopAtAHighFrameRateNeverHang) {
  ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
  ScopedVirtualCameras cameras({fastCamera(kYuy2)});
  // A main window, so that samples arriving before the frame callback is registered are sent
  // to it and the streaming thread waits for this thread.
  QWidget form;
  HWND handle = attachHWnd(&form);
  Application->SetMainForm(&form, handle);
  TVideoImage image;
  int started = 0;
  for (int cycle = 0; cycle < 60; ++cycle) {
    started += image.VideoStart(u"#1") == 0;
    if (cycle % 3 == 0) QCoreApplication::processEvents();
    image.VideoStop();
  }
  Application->ClearMainForm();
  EXPECT_EQ(started, 60);
}

}  // namespace
