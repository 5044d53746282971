// A main window for tests: its own application object and only the cameras a test lists.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/app/main_form_test_peer.h"
#include "tests/app/scoped_application.h"
#include "tests/support/qt_wait.h"

namespace form_test {

// The still picture of the test cameras: red and green spell the column, blue the row, and
// green is never 0, so a pure red cross-hair pixel cannot come from the picture.
inline Rgb stillPixel(int x, int y) {
  return Rgb{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(20 + 100 * (x / 256)),
             static_cast<std::uint8_t>(y % 256)};
}

// The column a still-picture pixel came from.
inline int stillColumn(Rgb c) {
  return (c.g - 20) / 100 * 256 + c.r;
}

inline bool isCrosshairRed(Rgb c) {
  return c == Rgb{255, 0, 0};
}

// A virtual camera that sends the still picture, uncompressed, at one size.
inline VirtualCameraConfig stillCamera(std::u16string name, int width, int height) {
  VirtualCameraConfig config;
  config.friendlyName = std::move(name);
  config.codes = {kRgb24};
  config.sizes = {{width, height}};
  config.picture = [](std::uint64_t, int w, int h, std::uint8_t* rgb) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb c = stillPixel(x, y);
        std::uint8_t* p = rgb + 3 * (static_cast<std::ptrdiff_t>(y) * w + x);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
  };
  return config;
}

inline Rgb bitmapPixel(TBitmap& bmp, int x, int y) {
  const auto* p = static_cast<const std::uint8_t*>(bmp.ScanLine(y)) + 3 * x;
  return Rgb{p[2], p[1], p[0]};
}

inline Rgb imagePixel(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return Rgb{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
             static_cast<std::uint8_t>(qBlue(c))};
}

// A main window over a fresh application object, with no real devices and the given virtual
// cameras. The form is created by the test (Create), so that the cameras can be set first.
class FormTest : public ::testing::Test {
 protected:
  using Peer = TForm1TestPeer;

  FormTest() : noRealDevices_(DeviceProviderRank::kReal, {}) {}

  void UseCameras(std::vector<VirtualCameraConfig> cameras) {
    cameras_.reset();
    cameras_ = std::make_unique<ScopedVirtualCameras>(std::move(cameras));
  }

  // Creates the window, shows it and waits for its first activation.
  TForm1& CreateAndActivate() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    EXPECT_TRUE(processEventsUntil([&] { return Peer::Activated(*form_); }));
    return *form_;
  }

  // Starts the camera selected in the visible list and waits for its first frame on screen.
  void StartAndWaitForFrame() {
    form_->Button1.click();
    ASSERT_TRUE(Peer::VideoImage(*form_).VideoRunning());
    ASSERT_TRUE(processEventsUntil([&] { return !Peer::VideoBitmap(*form_).Empty(); }));
  }

  // Waits until a new frame has been drawn into the working bitmap and `check` holds for it.
  bool WaitForBitmap(const std::function<bool(TBitmap&)>& check) {
    return processEventsUntil([&] {
      TBitmap& bmp = Peer::VideoBitmap(*form_);
      return !bmp.Empty() && check(bmp);
    });
  }

  ScopedApplication application_;
  ScopedDeviceProviders noRealDevices_;
  std::unique_ptr<ScopedVirtualCameras> cameras_ =
      std::make_unique<ScopedVirtualCameras>(std::vector<VirtualCameraConfig>{});
  std::unique_ptr<TForm1> form_;
};

}  // namespace form_test
