// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A main window for tests: its own application object and only the cameras a test lists.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QRect>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/graphics.h"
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

// The still camera that is lost after `frames` frames, as if unplugged while capturing.
inline VirtualCameraConfig unpluggedCamera(std::u16string name, int width, int height,
                                           int frames = 5) {
  VirtualCameraConfig config = stillCamera(std::move(name), width, height);
  config.lostAfterFrames = frames;
  return config;
}

inline Rgb bitmapPixel(TBitmap& bmp, int x, int y) {
  const auto* p = static_cast<const std::uint8_t*>(bmp.ScanLine(y)) + 3 * x;
  return Rgb{p[2], p[1], p[0]};
}

// The window face colour, which the paint box shows where no picture is.
inline Rgb faceColour() {
  const TColor face = ColorToRGB(clBtnFace);
  return Rgb{GetRValue(face), GetGValue(face), GetBValue(face)};
}

inline Rgb imagePixel(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return Rgb{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
             static_cast<std::uint8_t>(qBlue(c))};
}

// The paint box as the screen shows it: its picture with the labels laid over it.
inline QImage OnScreen(TForm1& form) {
  return form.PaintBox1.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pure white pixels within `area` of a picture, relative to the top-left corner of their
// bounding box: the glyphs of a label, wherever it lies and whatever its margins.
inline std::vector<QPoint> whitePixels(const QImage& image, const QRect& area) {
  std::vector<QPoint> points;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (imagePixel(image, x, y) == Rgb{255, 255, 255}) points.emplace_back(x, y);
  int left = inside.right();
  int top = inside.bottom();
  for (const QPoint& p : points) {
    left = std::min(left, p.x());
    top = std::min(top, p.y());
  }
  for (QPoint& p : points)
    p -= QPoint(left, top);
  return points;
}

// The same for `text` written in white by a canvas in a font of `points`.
inline std::vector<QPoint> textPixels(const String& text, int points) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(600, 60);
  TCanvas& canvas = *bmp.Canvas();
  canvas.Brush()->SetColor(clBlack);
  canvas.FillRect(Rect(0, 0, 600, 60));
  canvas.Brush()->SetStyle(bsClear);
  canvas.Font()->SetSize(points);
  canvas.Font()->SetColor(clWhite);
  canvas.TextOut(0, 0, text);
  QImage image(600, 60, QImage::Format_RGB32);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 600; ++x) {
      const Rgb c = bitmapPixel(bmp, x, y);
      image.setPixel(x, y, qRgb(c.r, c.g, c.b));
    }
  return whitePixels(image, image.rect());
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

  // Presses a key with modifiers in the window, as the window system delivers it (shortcuts
  // included).
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(form_->windowHandle(), static_cast<Qt::Key>(key), modifiers);
  }

  // Right-clicks the live view at `at` (window coordinates) and waits for the menu.
  QMenu& OpenViewMenu(QPoint at = QPoint(300, 300)) {
    QMenu& menu = Peer::ViewMenu(*form_);
    QTest::mouseClick(form_->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
    return menu;
  }

  // The entry of the open view menu with this text.
  QAction* Entry(const QString& text) {
    for (QAction* a : Peer::ViewMenu(*form_).actions())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
  }

  // Clicks an entry of the open view menu.
  void Choose(const QString& text) {
    QMenu& menu = Peer::ViewMenu(*form_);
    QAction* entry = Entry(text);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(entry).center());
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
