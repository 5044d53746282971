// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TPaintBox: the retained picture that its canvas draws into and the widget shows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"
#include "platform/vcl/scale_pixels.h"
#include "tests/support/qt_wait.h"

namespace {

// Checks that a paint box keeps what its canvas draws and that the widget shows the same pixels.
// The plain tests use a box that is not shown and look at it through the canvas, Picture() or
// grab(). The parameterised test opens a real window: each case draws on the box and returns a
// function from pixel to expected colour, which is compared with a capture of the window and then
// with the retained picture. For scaled drawings the expected colours come from running
// scalePixels on a separate bitmap. kFace is the colour of pixels nothing has drawn on.
const TColor kFace = ColorToRGB(clBtnFace);

// The caller owns the bitmap. Where a test passes the temporary's get() straight to Draw, the
// bitmap is destroyed at the end of that statement, so the box has to keep the pixels itself.
std::unique_ptr<TBitmap> solidBitmap(int width, int height, TColor color) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(width, height);
  bmp->Canvas()->Brush()->SetColor(color);
  bmp->Canvas()->FillRect(Rect(0, 0, width, height));
  return bmp;
}

// Leaves the alpha out, so pixels of images in different formats compare equal by colour alone.
TColor colorOf(QRgb p) {
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

TEST(PaintBox, PictureHasTheWidgetSizeAndStartsAsButtonFace) {
  TPaintBox box;
  box.resize(32, 24);
  const QImage picture = box.Picture();
  EXPECT_EQ(picture.size(), QSize(32, 24));
  EXPECT_EQ(box.Canvas()->Pixels(31, 23), kFace);
  // Column 32 is the first one outside a box 32 wide, and reading there gives -1 instead of a
  // colour.
  EXPECT_EQ(box.Canvas()->Pixels(32, 0), -1);
}

TEST(PaintBox, WidgetShowsWhatTheCanvasDrew) {
  TPaintBox box;
  box.resize(40, 30);
  TBitmap bmp;
  bmp.SetSize(40, 30);
  // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so they fit in a byte and no two pixels
  // share a colour.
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
  // Covers columns and rows 0 to 4 only, so pixel (5, 5) is the first on the diagonal that must
  // still be blue.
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
  // A filled ellipse would cover the whole box. With the clear brush only the outline is drawn,
  // about 50 pixels from the corner and so outside the box, which leaves (9, 7) lime.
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

// A picture whose every pixel tells its column and row.
std::unique_ptr<TBitmap> patternBitmap(int width, int height) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<std::uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < width; ++x) {
      // Bytes lie in the order blue, green, red. In a 64 x 40 picture red reaches 63 * 3 + 39 + 1
      // = 229, so it does not wrap.
      row[3 * x] = static_cast<std::uint8_t>(x);
      row[3 * x + 1] = static_cast<std::uint8_t>(y);
      row[3 * x + 2] = static_cast<std::uint8_t>(x * 3 + y + 1);
    }
  }
  return bmp;
}

// Must stay in step with patternBitmap. RGB takes red first, the reverse of the byte order: pixel
// (2, 1) is stored as 2, 1, 8 and expected as RGB(8, 1, 2).
TColor patternColor(int x, int y) {
  return RGB(static_cast<std::uint8_t>(x * 3 + y + 1), static_cast<std::uint8_t>(y),
             static_cast<std::uint8_t>(x));
}

// The colours of a kWidth x kHeight box after `fill` drew on the face colour and then `bitmap`
// was scaled into `rect` with the area filter, as StretchDraw does it.
constexpr int kWidth = 48, kHeight = 36;
std::function<TColor(int, int)> scaledColors(TBitmap& bitmap, const TRect& rect,
                                             const std::function<void(TCanvas&)>& fill) {
  TBitmap expected;
  expected.SetSize(kWidth, kHeight);
  expected.Canvas()->Brush()->SetColor(kFace);
  expected.Canvas()->FillRect(Rect(0, 0, kWidth, kHeight));
  // Runs before the scaling, so the picture lies over whatever the fill drew, as in the box.
  fill(*expected.Canvas());
  // The final true marks the rows as bottom-up, so row 0 of the picture is the last one in memory.
  const PixelSurface source{static_cast<std::uint8_t*>(bitmap.Bits()),
                            bitmap.Width(),
                            bitmap.Height(),
                            static_cast<std::ptrdiff_t>(bitmap.BytesPerScanLine()),
                            PixelLayout::kBgr24,
                            true};
  const PixelSurface target{static_cast<std::uint8_t*>(expected.Bits()),
                            kWidth,
                            kHeight,
                            static_cast<std::ptrdiff_t>(expected.BytesPerScanLine()),
                            PixelLayout::kBgr24,
                            true};
  ScaleTables tables;
  scalePixels(target, rect, source, tables);
  std::vector<TColor> colors;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      colors.push_back(expected.Canvas()->Pixels(x, y));
  // Holds its own copy of the colours, row by row, because the bitmap is gone once this function
  // returns. Pixel (3, 2) is entry 2 * 48 + 3 = 99.
  return [colors](int x, int y) { return colors[static_cast<std::size_t>(y * kWidth + x)]; };
}

// Fills the bands above and below `rect` in blue, as a fitted picture's margins are filled.
void fillMargins(TCanvas& canvas, const TRect& rect) {
  canvas.Brush()->SetColor(clBlue);
  // The smaller and larger of Top and Bottom give the right bands even for a rectangle that is
  // flipped vertically.
  canvas.FillRect(Rect(0, 0, kWidth, std::min(rect.Top, rect.Bottom)));
  canvas.FillRect(Rect(0, std::max(rect.Top, rect.Bottom), kWidth, kHeight));
}

// A picture fitted into the box as every frame is: the margins filled beside it, then the
// picture scaled, over an earlier frame drawn the same way.
std::function<TColor(int, int)> drawFittedFrames(TPaintBox& box, bool mirrored) {
  // 64 x 40 fitted into 48 x 36 is 48 wide and 40 * 48 / 64 = 30 high, so the picture takes rows 3
  // to 32 and leaves a band of three rows above and below.
  const TRect fitted = fitRect(64, 40, kWidth, kHeight);
  // Left and Right swapped ask for a mirrored picture; the area covered is the same.
  const TRect rect = mirrored ? Rect(fitted.Right, fitted.Top, fitted.Left, fitted.Bottom) : fitted;
  const auto earlier = solidBitmap(64, 40, clRed);
  fillMargins(*box.Canvas(), rect);
  box.Canvas()->StretchDraw(rect, earlier.get());
  // Lets the red frame be painted first, so the second frame has to replace it in the window as
  // well.
  QCoreApplication::processEvents();
  const auto bmp = patternBitmap(64, 40);
  fillMargins(*box.Canvas(), rect);
  box.Canvas()->StretchDraw(rect, bmp.get());
  return scaledColors(*bmp, rect, [&](TCanvas& canvas) { fillMargins(canvas, rect); });
}

// A paint box shown as a window of its own, and what the window system shows of it once the
// pending paints are done.
class ShownBox {
 public:
  ShownBox(int width, int height) {
    box.resize(width, height);
    box.show();
    // Being visible is not enough: the wait also asks for the face colour on screen, so each case
    // draws over a window that has already shown its blank picture.
    processEventsUntil([&] { return box.isVisible() && painted(); });
  }
  // Two rounds of events, so that paints brought about by the first can still be handled before
  // the capture. grabWindow takes what the window system shows, whereas grab() would render the
  // widget anew.
  QImage Shown() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return box.screen()->grabWindow(box.winId()).toImage();
  }
  bool painted() {
    // The capture can be null while there is nothing to take, so that is tested before any pixel
    // is read.
    const QImage shot = box.screen()->grabWindow(box.winId()).toImage();
    return !shot.isNull() && colorOf(shot.pixel(0, 0)) == kFace;
  }
  TPaintBox box;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The function that draw returns is called after draw has ended, so it may not refer to bitmaps
// local to draw.
struct ShownCase {
  const char* name;
  // Draws on the box; returns the colour expected at a pixel of the box.
  std::function<std::function<TColor(int, int)>(TPaintBox&)> draw;
};

// Every pixel of the window is what the canvas's drawings make it: bitmaps drawn plain and
// mirrored, an earlier larger picture's leftovers, a picture written after it was drawn.
class ShownPictureTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownPictureTest, TheWindowShowsExactlyWhatWasDrawn) {
  ShownBox shown(kWidth, kHeight);
  const auto expected = GetParam().draw(shown.box);
  const QImage screen = shown.Shown();
  ASSERT_EQ(screen.size(), QSize(48, 36));
  // Wrong pixels are counted and checked with EXPECT, so a bad window gives one number and the
  // retained picture is still compared below.
  int wrong = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x)
      if (colorOf(screen.pixel(x, y)) != expected(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0);
  // The retained picture agrees with the window.
  const QImage picture = shown.box.Picture();
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x)
      ASSERT_EQ(colorOf(picture.pixel(x, y)), expected(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ShownPictureTest,
    ::testing::Values(ShownCase{"LargerThanTheBox",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  // Drawn unscaled, so the box shows the top left 48 x 36 of the
                                  // 64 x 40 pattern and no face colour is left.
                                  box.Canvas()->Draw(0, 0, patternBitmap(64, 40).get());
                                  return patternColor;
                                }},
                      ShownCase{"SmallerAtAnOffset",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  box.Canvas()->Draw(5, 3, patternBitmap(20, 10).get());
                                  return [](int x, int y) {
                                    const bool in = x >= 5 && x < 25 && y >= 3 && y < 13;
                                    return in ? patternColor(x - 5, y - 3) : kFace;
                                  };
                                }},
                      ShownCase{"MirroredWithTheOneColumnStretch",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  const auto bmp = patternBitmap(30, 20);
                                  // The source runs from 29 to 0, which is 29 columns onto 30.
                                  // Destination columns 0 and 1 both take source column 29, and
                                  // column 29 takes 29 - 28 = 1, so source column 0 is not shown.
                                  box.Canvas()->CopyRect(Rect(0, 0, 30, 20), bmp->Canvas(),
                                                         Rect(29, 0, 0, 20));
                                  return [](int x, int y) {
                                    // Column k of 30 takes source column 29 - floor(k * 29 / 30).
                                    return x < 30 && y < 20 ? patternColor(29 - x * 29 / 30, y)
                                                            : kFace;
                                  };
                                }},
                      ShownCase{"SmallerOverLarger",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  box.Canvas()->Draw(0, 0, solidBitmap(40, 30, clBlue).get());
                                  // Lets the larger blue picture be painted first, so that its
                                  // remains around the smaller one are checked in the window too.
                                  QCoreApplication::processEvents();
                                  box.Canvas()->Draw(0, 0, patternBitmap(16, 12).get());
                                  return [](int x, int y) {
                                    if (x < 16 && y < 12) return patternColor(x, y);
                                    return x < 40 && y < 30 ? clBlue : kFace;
                                  };
                                }},
                      ShownCase{"WrittenAfterItWasDrawn",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  const auto bmp = patternBitmap(24, 18);
                                  box.Canvas()->Draw(0, 0, bmp.get());
                                  // The bitmap is changed through its canvas and through its row
                                  // memory after Draw, but before the window handles its events.
                                  // The late paint must still show the pattern as it was drawn.
                                  bmp->Canvas()->Brush()->SetColor(clRed);
                                  bmp->Canvas()->FillRect(Rect(0, 0, 24, 18));
                                  static_cast<std::uint8_t*>(bmp->ScanLine(0))[0] = 0;
                                  return [](int x, int y) {
                                    return x < 24 && y < 18 ? patternColor(x, y) : kFace;
                                  };
                                }},
                      ShownCase{"FittedWithItsMarginsFilledBeside",
                                [](TPaintBox& box) { return drawFittedFrames(box, false); }},
                      ShownCase{"FittedAndMirrored",
                                [](TPaintBox& box) { return drawFittedFrames(box, true); }},
                      ShownCase{"FilledAcrossAFittedPicture",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  const auto bmp = patternBitmap(30, 50);
                                  // 30 x 50 fits as 30 * 36 / 50 = 21.6, rounded to 22 columns, at
                                  // 13 to 34. The sides keep the face colour, as nothing fills
                                  // them here.
                                  const TRect rect = fitRect(30, 50, kWidth, kHeight);
                                  box.Canvas()->StretchDraw(rect, bmp.get());
                                  auto band = [](TCanvas& canvas) {
                                    canvas.Brush()->SetColor(clYellow);
                                    canvas.FillRect(Rect(0, 20, kWidth, 24));
                                  };
                                  band(*box.Canvas());
                                  // Scaled with an empty fill; the band is put on top by the
                                  // returned function, because it was drawn after the picture and
                                  // crosses both it and the sides.
                                  const auto scaled = scaledColors(*bmp, rect, [](TCanvas&) {});
                                  return [scaled](int x, int y) {
                                    return y >= 20 && y < 24 ? clYellow : scaled(x, y);
                                  };
                                }},
                      ShownCase{"LinesOverAPicture",
                                [](TPaintBox& box) -> std::function<TColor(int, int)> {
                                  box.Canvas()->Draw(0, 0, patternBitmap(48, 36).get());
                                  box.Canvas()->Pen()->SetColor(clLime);
                                  box.Canvas()->MoveTo(0, 10);
                                  // Ends one past the last column, so column 47 is covered even if
                                  // a line leaves out its end point.
                                  box.Canvas()->LineTo(48, 10);
                                  return [](int x, int y) {
                                    return y == 10 ? clLime : patternColor(x, y);
                                  };
                                }}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

}  // namespace
