// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of "Fit picture to window": the picture, cross-hair included, scaled into the largest
// centred rectangle of its shape on the face colour, the mirror flipping it whole, and the
// drawing at its own size back when switched off.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include "tests/app/form_fixture.h"

namespace form_test {
namespace {

using FitToWindowTest = FormTest;

// One channel of a 2 x 2 block halved: down the columns first, then along the row, each
// (32 a + 32 b + 32) >> 6.
std::uint8_t halved(int a, int b, int c, int d) {
  const int left = (32 * a + 32 * c + 32) >> 6;
  const int right = (32 * b + 32 * d + 32) >> 6;
  return static_cast<std::uint8_t>((32 * left + 32 * right + 32) >> 6);
}

// A picture of exactly twice the paint box's size (784 x 507) is halved: every pixel on screen
// is the mean of its 2 x 2 block of the working bitmap, and the cross-hair, drawn into the
// bitmap, shrinks with it.
TEST_F(FitToWindowTest, TwiceTheBoxIsHalvedWithTheCrossHairInIt) {
  constexpr int W = 1568;
  constexpr int H = 1014;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  form.CheckBox_Crosshair.setChecked(true);
  Press(Qt::Key_W);  // Ctrl+W
  StartAndWaitForFrame();
  ASSERT_TRUE(processEventsUntil(
      [&] { return isCrosshairRed(imagePixel(form.PaintBox1.Picture(), 0, 253)); }));
  const QImage screen = form.PaintBox1.Picture();
  ASSERT_EQ(screen.size(), QSize(784, 507));
  TBitmap& bmp = Peer::VideoBitmap(form);
  int wrong = 0;
  for (int y = 0; y < 507; ++y)
    for (int x = 0; x < 784; ++x) {
      const Rgb a = bitmapPixel(bmp, 2 * x, 2 * y), b = bitmapPixel(bmp, 2 * x + 1, 2 * y);
      const Rgb c = bitmapPixel(bmp, 2 * x, 2 * y + 1), d = bitmapPixel(bmp, 2 * x + 1, 2 * y + 1);
      const Rgb expected{halved(a.r, b.r, c.r, d.r), halved(a.g, b.g, c.g, d.g),
                         halved(a.b, b.b, c.b, d.b)};
      if (imagePixel(screen, x, y) != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // Rows 506-507 and columns 784-785 of the bitmap are the cross-hair's: pure red on screen.
  int notRed = 0;
  for (int x = 0; x < 784; ++x)
    if (!isCrosshairRed(imagePixel(screen, x, 253))) ++notRed;
  for (int y = 0; y < 507; ++y)
    if (!isCrosshairRed(imagePixel(screen, 392, y))) ++notRed;
  EXPECT_EQ(notRed, 0);
  EXPECT_EQ(bmp.Width(), W) << "the working bitmap keeps the frame's size";
}

struct FitCase {
  int width, height;
  QRect shown;  // on the 784 x 507 paint box
};

class FitToWindowGeometryTest : public FormTest, public ::testing::WithParamInterface<FitCase> {};

// The picture fills the rectangle, the face colour the rest; mirrored, screen column x shows
// the unmirrored column left + right - x, so no column is stretched or repeated.
TEST_P(FitToWindowGeometryTest, CentredOnTheFaceColourAndMirroredWhole) {
  const FitCase& c = GetParam();
  UseCameras({stillCamera(u"Cam A", c.width, c.height)});
  TForm1& form = CreateAndActivate();
  Press(Qt::Key_W);
  StartAndWaitForFrame();
  const QPoint inside = c.shown.topLeft();
  ASSERT_TRUE(processEventsUntil([&] {
    return imagePixel(form.PaintBox1.Picture(), inside.x(), inside.y()) != faceColour();
  }));
  const QImage plain = form.PaintBox1.Picture();
  int wrong = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if ((imagePixel(plain, x, y) == faceColour()) == c.shown.contains(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0) << "face colour exactly outside the rectangle";

  form.CheckBox_Mirror.setChecked(true);
  const auto flipped = [&](const QImage& screen) {
    int mismatches = 0;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x) {
        const int from = c.shown.contains(x, y) ? c.shown.left() + c.shown.right() - x : x;
        if (imagePixel(screen, x, y) != imagePixel(plain, from, y)) ++mismatches;
      }
    return mismatches;
  };
  ASSERT_TRUE(processEventsUntil([&] { return flipped(form.PaintBox1.Picture()) == 0; }))
      << flipped(form.PaintBox1.Picture()) << " pixels differ from the flipped picture";
}

// 784 x 507 is wider than 4:3 and narrower than 16:9.
INSTANTIATE_TEST_SUITE_P(Sizes, FitToWindowGeometryTest,
                         ::testing::Values(FitCase{320, 240, QRect(54, 0, 676, 507)},
                                           FitCase{640, 360, QRect(0, 33, 784, 441)},
                                           FitCase{33, 17, QRect(0, 51, 784, 404)}));

// Switched off while the capture is stopped, the last picture shows again at its own size at
// the top left, with the face colour where the fitted picture was.
TEST_F(FitToWindowTest, SwitchedOffThePictureIsDrawnAtItsOwnSizeAgainAtOnce) {
  constexpr int W = 320;
  constexpr int H = 240;
  UseCameras({stillCamera(u"Cam A", W, H)});
  TForm1& form = CreateAndActivate();
  Press(Qt::Key_W);
  StartAndWaitForFrame();
  ASSERT_TRUE(processEventsUntil(
      [&] { return imagePixel(form.PaintBox1.Picture(), 700, 500) != faceColour(); }));
  Press(Qt::Key_T);  // Stop Video
  ASSERT_FALSE(Peer::VideoImage(form).VideoRunning());

  Press(Qt::Key_W);
  const QImage screen = form.PaintBox1.Picture();
  int wrong = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) {
      const Rgb expected = (x < W && y < H) ? stillPixel(x, y) : faceColour();
      if (imagePixel(screen, x, y) != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace form_test
