// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the bitmap buttons' glyphs: three distinct pictures, and the one shown follows the
// button's state.
#include "app/bitmap_button.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// One parameter set of GlyphTest. The name becomes the suffix of the generated test's name, so it
// must be unique among the values and hold only characters that GoogleTest accepts there, such as
// letters and digits.
struct GlyphCase {
  const char* name;
  GlyphKind kind;
};

class GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

// Counts every pixel with alpha above zero, so half-transparent edge pixels count as well.
int opaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) ++n;
  return n;
}

// Saturation runs from 0 to 255, and the limit of 40 lets a slight tint pass as grey: (200, 180,
// 180) has about 25 and is not a colour, (200, 100, 100) has about 127 and is.
bool hasColour(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // fromRgba keeps the alpha; the plain QColor constructor would make each pixel opaque and
      // defeat the alpha test below.
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (c.alpha() > 0 && c.hsvSaturation() > 40) return true;
    }
  return false;
}

TEST_P(GlyphTest, NormalDisabledAndPressedAreThreeDifferentPictures) {
  const ButtonGlyph glyph = makeButtonGlyph(GetParam().kind);
  const QImage normal = glyph.normal.toImage();
  const QImage disabled = glyph.disabled.toImage();
  const QImage pressed = glyph.pressed.toImage();
  for (const QImage* image : {&normal, &disabled, &pressed}) {
    EXPECT_EQ(image->size(), QSize(kGlyphSize, kGlyphSize));
    // A blank picture would still differ from the other two and pass the inequality checks, so
    // each must have some content of its own.
    EXPECT_GT(opaquePixels(*image), 20);
  }
  EXPECT_NE(normal, disabled);
  EXPECT_NE(normal, pressed);
  EXPECT_NE(disabled, pressed);
  EXPECT_TRUE(hasColour(normal));
  EXPECT_FALSE(hasColour(disabled)) << "a disabled glyph is grey";
}

INSTANTIATE_TEST_SUITE_P(Kinds, GlyphTest,
                         ::testing::Values(GlyphCase{"Start", GlyphKind::kStart},
                                           GlyphCase{"Stop", GlyphKind::kStop},
                                           GlyphCase{"CameraOptions", GlyphKind::kCameraOptions},
                                           GlyphCase{"VideoOptions", GlyphKind::kVideoOptions},
                                           GlyphCase{"Save", GlyphKind::kSave}),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) {
                           return info.param.name;
                         });

// Whether a rendered button shows the start glyph's green anywhere.
bool showsGreen(QWidget& button) {
  // grab() renders the widget into a pixmap, so the button need not be shown on a screen.
  const QImage image = button.grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, y));
      // Grey cannot pass, since its channels are equal: 130 is enough green but too much red.
      if (c.green() > 120 && c.red() < 80 && c.blue() < 90) return true;
    }
  return false;
}

TEST(BitmapButtonTest, ShownGlyphFollowsTheButtonsState) {
  BitmapButton button;
  const ButtonGlyph glyph = makeButtonGlyph(GlyphKind::kStart);
  button.setGlyph(glyph);
  button.setText(QStringLiteral("Start Video"));
  button.resize(113, 33);

  EXPECT_EQ(button.currentGlyph().toImage(), glyph.normal.toImage());
  EXPECT_TRUE(showsGreen(button));

  button.setDown(true);
  EXPECT_EQ(button.currentGlyph().toImage(), glyph.pressed.toImage());
  EXPECT_TRUE(showsGreen(button));
  // Released first, so that the last part tests the disabled state alone.
  button.setDown(false);

  button.setEnabled(false);
  EXPECT_EQ(button.currentGlyph().toImage(), glyph.disabled.toImage());
  EXPECT_FALSE(showsGreen(button));
}

}  // namespace
