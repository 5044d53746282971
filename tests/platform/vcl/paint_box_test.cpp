// Tests of TPaintBox: the retained picture that its canvas draws into and the widget shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"

namespace {

const TColor kFace = ColorToRGB(clBtnFace);

std::unique_ptr<TBitmap> solidBitmap(int width, int height, TColor color) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(width, height);
  bmp->Canvas()->Brush()->SetColor(color);
  bmp->Canvas()->FillRect(Rect(0, 0, width, height));
  return bmp;
}

TColor colorOf(QRgb p) {
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

TEST(PaintBox, PictureHasTheWidgetSizeAndStartsAsButtonFace) {
  TPaintBox box;
  box.resize(32, 24);
  const QImage picture = box.Picture();
  EXPECT_EQ(picture.size(), QSize(32, 24));
  EXPECT_EQ(box.Canvas()->Pixels(31, 23), kFace);
  EXPECT_EQ(box.Canvas()->Pixels(32, 0), -1);
}

TEST(PaintBox, WidgetShowsWhatTheCanvasDrew) {
  TPaintBox box;
  box.resize(40, 30);
  TBitmap bmp;
  bmp.SetSize(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      bmp.Canvas()->SetPixel(x, y, RGB(x * 6, y * 8, 99));
  box.Canvas()->Draw(0, 0, &bmp);
  const QImage shown = box.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(40, 30));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(colorOf(shown.pixel(x, y)), RGB(x * 6, y * 8, 99)) << x << "," << y;
}

TEST(PaintBox, PictureStaysUntilSomethingDrawsOverIt) {
  TPaintBox box;
  box.resize(20, 20);
  box.Canvas()->Draw(0, 0, solidBitmap(20, 20, clBlue).get());
  box.Canvas()->Draw(0, 0, solidBitmap(5, 5, clRed).get());  // a smaller frame
  const QImage shown = box.grab().toImage();
  EXPECT_EQ(colorOf(shown.pixel(4, 4)), clRed);
  EXPECT_EQ(colorOf(shown.pixel(5, 5)), clBlue);
  EXPECT_EQ(colorOf(shown.pixel(19, 0)), clBlue);
}

TEST(PaintBox, DrawingBeyondTheWidgetIsClipped) {
  TPaintBox box;
  box.resize(10, 8);
  box.Canvas()->Draw(0, 0, solidBitmap(64, 48, clLime).get());
  box.Canvas()->Pen()->SetWidth(3);
  box.Canvas()->MoveTo(-100, 4);
  box.Canvas()->LineTo(100, 4);
  box.Canvas()->Brush()->SetStyle(bsClear);
  box.Canvas()->Ellipse(-50, -50, 50, 50);
  const QImage picture = box.Picture();
  EXPECT_EQ(picture.size(), QSize(10, 8));
  EXPECT_EQ(box.Canvas()->Pixels(9, 7), clLime);
  EXPECT_EQ(box.Canvas()->Pixels(9, 4), clBlack);
}

TEST(PaintBox, GrowingKeepsThePictureAtTheTopLeft) {
  TPaintBox box;
  box.resize(10, 10);
  box.Canvas()->Draw(0, 0, solidBitmap(10, 10, clRed).get());
  box.resize(20, 15);
  EXPECT_EQ(box.Canvas()->Pixels(9, 9), clRed);
  EXPECT_EQ(box.Canvas()->Pixels(10, 9), kFace);
  EXPECT_EQ(box.Canvas()->Pixels(19, 14), kFace);
  box.resize(5, 5);
  EXPECT_EQ(box.Picture().size(), QSize(5, 5));
  EXPECT_EQ(box.Canvas()->Pixels(4, 4), clRed);
}

}  // namespace
