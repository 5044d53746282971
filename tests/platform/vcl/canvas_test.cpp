// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of TCanvas on a bitmap and on a paint box: lines, ellipses, fills, text, pictures,
// stretched and mirrored copies, defaults and the lock count.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/paint_box.h"

namespace {

// Most tests here run twice, once on a canvas backed by a bitmap and once on a paint box's canvas,
// and read the result back with Pixels. Surface builds the target and fills it with one known
// colour, so a pixel that an operation left alone can be told from one it painted. Line and fill
// tests compare whole sets of coordinates, which catches missing and surplus pixels alike. Copy
// tests use a source picture whose colours encode coordinates, so a wrong pixel shows where it was
// read from. The lock count is tested on a bitmap alone.
constexpr TColor kBackground = RGB(10, 20, 30);

enum class Target { kBitmap, kPaintBox };

// GoogleTest appends this to the test name, so it must be unique per value and made of letters,
// digits or underscores.
std::string targetName(const ::testing::TestParamInfo<Target>& info) {
  return info.param == Target::kBitmap ? "Bitmap" : "PaintBox";
}

// A canvas of either kind, W x H, filled with kBackground.
class Surface {
 public:
  // Fills through the canvas itself, so a test on a Surface depends on FillRect with a solid brush
  // working.
  Surface(Target target, int width, int height) {
    if (target == Target::kBitmap) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->SetSize(width, height);
      canvas_ = bitmap_->Canvas();
    } else {
      box_ = std::make_unique<TPaintBox>();
      box_->resize(width, height);
      canvas_ = box_->Canvas();
    }
    canvas_->Brush()->SetColor(kBackground);
    canvas_->FillRect(Rect(0, 0, width, height));
    // The text test relies on this: TextOut paints its background with the brush, and white there
    // must differ from kBackground.
    canvas_->Brush()->SetColor(clWhite);
  }
  TCanvas* canvas() const { return canvas_; }

 private:
  // One of the two owners is set and the other stays null. canvas_ points at the canvas of that
  // owner, so it must not be used after the Surface is gone.
  std::unique_ptr<TBitmap> bitmap_;
  std::unique_ptr<TPaintBox> box_;
  TCanvas* canvas_ = nullptr;
};

using PixelSet = std::set<std::pair<int, int>>;

// Colours must match exactly, so a blended shade at an edge counts as a missing pixel.
PixelSet pixelsOf(TCanvas* canvas, int width, int height, TColor color) {
  PixelSet found;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (canvas->Pixels(x, y) == color) found.insert({x, y});
  return found;
}

// Builds the expected counterpart of pixelsOf. The predicate is asked about pixels within width x
// height alone, so it may describe a shape that runs past the picture.
PixelSet pixelsWhere(int width, int height, const std::function<bool(int, int)>& inside) {
  PixelSet s;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (inside(x, y)) s.insert({x, y});
  return s;
}

class CanvasTest : public ::testing::TestWithParam<Target> {};

INSTANTIATE_TEST_SUITE_P(Targets, CanvasTest, ::testing::Values(Target::kBitmap, Target::kPaintBox),
                         targetName);

// The canvases are created directly, because Surface already changes the brush and would hide its
// defaults.
TEST_P(CanvasTest, FreshCanvasHasBlackPenWhiteSolidBrushAndBlackText) {
  TBitmap bmp;
  TPaintBox box;
  for (TCanvas* c : {bmp.Canvas(), box.Canvas()}) {
    EXPECT_EQ(c->Pen()->Color(), clBlack);
    EXPECT_EQ(c->Pen()->Width(), 1);
    EXPECT_EQ(c->Brush()->Style(), bsSolid);
    EXPECT_EQ(c->Brush()->Color(), clWhite);
    // ColorToRGB turns a system colour into its RGB value, so this holds whether the font stores
    // black or a system colour that maps to it.
    EXPECT_EQ(ColorToRGB(c->Font()->Color()), clBlack);
    EXPECT_EQ(c->LockCount(), 0);
  }
}

// A line from column 2 to 10 paints 2..9, while the reverse paints 10..3, so the direction decides
// which end is left out. A wide pen grows across the line: width 3 on row 5 gives rows 4..6, with
// the ends where a thin line has them. A line from a point to itself paints nothing.
TEST_P(CanvasTest, LinesLeaveOutTheirEndPoint) {
  struct Case {
    const char* name;
    TPoint from, to;
    int width;
    std::function<bool(int, int)> expected;
  };
  const Case cases[] = {
      {"right", {2, 5}, {10, 5}, 1, [](int x, int y) { return y == 5 && x >= 2 && x <= 9; }},
      {"left", {10, 5}, {2, 5}, 1, [](int x, int y) { return y == 5 && x >= 3 && x <= 10; }},
      {"down", {4, 1}, {4, 8}, 1, [](int x, int y) { return x == 4 && y >= 1 && y <= 7; }},
      {"up", {4, 8}, {4, 1}, 1, [](int x, int y) { return x == 4 && y >= 2 && y <= 8; }},
      {"wide across",
       {2, 5},
       {10, 5},
       3,
       [](int x, int y) { return y >= 4 && y <= 6 && x >= 2 && x <= 9; }},
      {"wide down", {7, 0}, {7, 12}, 3, [](int x, int y) { return x >= 6 && x <= 8 && y <= 11; }},
      {"beyond the picture", {-5, 3}, {40, 3}, 1, [](int, int y) { return y == 3; }},
      {"diagonal", {0, 0}, {6, 6}, 1, [](int x, int y) { return x == y && x < 6; }},
      {"point", {3, 3}, {3, 3}, 1, [](int, int) { return false; }},
  };
  for (const Case& c : cases) {
    Surface s(GetParam(), 16, 12);
    TCanvas* canvas = s.canvas();
    canvas->Pen()->SetColor(clRed);
    canvas->Pen()->SetWidth(c.width);
    canvas->MoveTo(c.from.X, c.from.Y);
    canvas->LineTo(c.to.X, c.to.Y);
    // The pen moves to the full end point even when the line is clipped, as at (40, 3), or when
    // nothing is painted.
    EXPECT_EQ(canvas->PenPos(), c.to) << c.name;
    EXPECT_EQ(pixelsOf(canvas, 16, 12, clRed), pixelsWhere(16, 12, c.expected)) << c.name;
  }
}

// Right and bottom are exclusive: the box (2, 3)-(12, 9) holds columns 2..11 and rows 3..8.
// Mirroring therefore maps x to 2 + 11 - x and y to 3 + 8 - y, so that (2, 5) pairs with (11, 6).
TEST_P(CanvasTest, EllipseOutlineStaysInsideItsBox) {
  Surface s(GetParam(), 24, 16);
  TCanvas* canvas = s.canvas();
  canvas->Pen()->SetColor(clRed);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Ellipse(2, 3, 12, 9);
  const PixelSet outline = pixelsOf(canvas, 24, 16, clRed);
  ASSERT_FALSE(outline.empty());
  // The start values lie outside the 24 x 16 surface, so the first outline pixel replaces them.
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  std::set<int> rows, columns;
  for (auto [x, y] : outline) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    rows.insert(y);
    columns.insert(x);
  }
  EXPECT_EQ(minX, 2);
  EXPECT_EQ(maxX, 11);
  EXPECT_EQ(minY, 3);
  EXPECT_EQ(maxY, 8);
  EXPECT_EQ(rows.size(), 6u);  // no row or column of the box is missed: the outline is closed
  EXPECT_EQ(columns.size(), 10u);
  EXPECT_EQ(canvas->Pixels(7, 6), kBackground);  // clear brush: the inside stays
  // Symmetric about the box's centre.
  for (auto [x, y] : outline)
    EXPECT_TRUE(outline.count({13 - x, 11 - y})) << x << "," << y;
}

TEST_P(CanvasTest, SolidBrushFillsTheEllipseInside) {
  Surface s(GetParam(), 24, 16);
  TCanvas* canvas = s.canvas();
  canvas->Pen()->SetColor(clRed);
  canvas->Brush()->SetColor(clBlue);
  // The larger coordinates stay exclusive after the swap, which is why column 2 is outline and
  // column 12 is background.
  canvas->Ellipse(12, 9, 2, 3);  // corners given the other way round
  EXPECT_EQ(canvas->Pixels(7, 6), clBlue);
  EXPECT_EQ(canvas->Pixels(2, 6), clRed);
  EXPECT_EQ(canvas->Pixels(12, 6), kBackground);
  EXPECT_EQ(canvas->Pixels(0, 0), kBackground);
}

// The two boxes have no area: the first is a point, the second has width but no height. The pen is
// three wide so that a stray outline would be easy to see, and it has its default black, which is
// the colour searched for.
TEST_P(CanvasTest, EmptyEllipseBoxDrawsNothing) {
  Surface s(GetParam(), 8, 8);
  s.canvas()->Pen()->SetWidth(3);
  s.canvas()->Ellipse(4, 4, 4, 4);
  s.canvas()->Ellipse(1, 4, 6, 4);
  EXPECT_TRUE(pixelsOf(s.canvas(), 8, 8, clBlack).empty());
}

TEST_P(CanvasTest, FillRectIsClippedAndClearBrushFillsNothing) {
  Surface s(GetParam(), 10, 10);
  TCanvas* canvas = s.canvas();
  canvas->Brush()->SetColor(clLime);
  // Clipped to the 10 x 10 surface, this leaves columns 0..3 and rows 7..9, twelve pixels.
  canvas->FillRect(Rect(-5, 7, 4, 30));
  EXPECT_EQ(pixelsOf(canvas, 10, 10, clLime),
            pixelsWhere(10, 10, [](int x, int y) { return x < 4 && y >= 7; }));
  canvas->Brush()->SetStyle(bsClear);
  // The colour is set after the style, so the check also shows that SetColor does not make a clear
  // brush solid again.
  canvas->Brush()->SetColor(clRed);
  canvas->FillRect(Rect(0, 0, 10, 10));
  EXPECT_TRUE(pixelsOf(canvas, 10, 10, clRed).empty());
}

// Renders text top-down with Qt alone, for comparison.
QImage referenceText(const QString& text, int pixelSize) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  // Without smoothing a glyph pixel is either opaque or absent, so the alpha threshold of 128 used
  // by the caller is never a close call.
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // drawText takes the baseline, so passing the ascent puts the top of the font at row 0, matching
  // TextOut, which takes the top left corner.
  painter.drawText(0, metrics.ascent(), text);
  return image;
}

TEST_P(CanvasTest, TextIsUprightOnItsBrushBackground) {
  Surface s(GetParam(), 220, 40);
  TCanvas* canvas = s.canvas();
  const String text = u"Unknown compression";
  const int x = 5, y = 7;
  const int width = canvas->TextWidth(text), height = canvas->TextHeight(u"X");
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  EXPECT_EQ(canvas->TextHeight(text), height);
  canvas->TextOut(x, y, text);
  // TextOut advances the pen by the text's width and keeps y at the top of the text, not at the
  // baseline.
  EXPECT_EQ(canvas->PenPos(), (TPoint{x + width, y}));
  // The canvas font is left at its defaults, so they must render like DejaVu Sans at 13 pixels for
  // the comparison to hold.
  const QImage reference = referenceText(QString::fromStdU16String(text), 13);
  ASSERT_EQ(reference.size(), QSize(width, height));
  int glyphPixels = 0;
  // The loops run two pixels past the text box on each side, where kBackground must remain, so a
  // fill or glyph that spills over is caught.
  for (int j = -2; j < height + 2; ++j) {
    for (int i = -2; i < width + 2; ++i) {
      const bool inside = i >= 0 && j >= 0 && i < width && j < height;
      TColor expected = kBackground;
      if (inside) expected = qAlpha(reference.pixel(i, j)) >= 128 ? clBlack : clWhite;
      glyphPixels += expected == clBlack;
      ASSERT_EQ(canvas->Pixels(x + i, y + j), expected) << i << "," << j;
    }
  }
  // Guards against a blank reference, which would match a canvas that paints the white box but no
  // glyphs.
  EXPECT_GT(glyphPixels, 50);
}

TEST_P(CanvasTest, TextWithClearBrushLeavesTheBackgroundAndIsClipped) {
  Surface s(GetParam(), 30, 10);
  TCanvas* canvas = s.canvas();
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetColor(clRed);
  canvas->TextOut(-3, -4, u"DataSize: 153599  FourCC: YUY2");
  EXPECT_FALSE(pixelsOf(canvas, 30, 10, clRed).empty());
  EXPECT_TRUE(pixelsOf(canvas, 30, 10, clWhite).empty());
  // Red and background pixels together make up 30 x 10 = 300, so there is neither a brush fill nor
  // a blended shade anywhere.
  EXPECT_EQ(pixelsOf(canvas, 30, 10, clRed).size() + pixelsOf(canvas, 30, 10, kBackground).size(),
            300u);
}

// A bitmap whose every pixel tells its own position.
std::unique_ptr<TBitmap> positionBitmap(int width, int height) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bmp->Canvas()->SetPixel(x, y, RGB(x * 5 + 1, y * 9 + 2, 200));
  return bmp;
}

// Must stay the same formula as in positionBitmap. Pixel (3, 2) gives RGB(16, 20, 200), and blue
// at 200 keeps picture pixels apart from kBackground, whose blue is 30.
TColor positionColor(int x, int y) {
  return RGB(x * 5 + 1, y * 9 + 2, 200);
}

TEST_P(CanvasTest, DrawPutsThePictureAtItsOwnSizeClipped) {
  const auto picture = positionBitmap(9, 7);
  struct Case {
    int x, y;
  };
  // The offsets place the 9 x 7 picture at the origin, flush with the far corner (5 + 9 = 14, 3 +
  // 7 = 10), cut at the top left, cut at the right and wholly outside. At (-4, -2) the target's
  // corner shows picture pixel (4, 2).
  for (const Case c : {Case{0, 0}, Case{5, 3}, Case{-4, -2}, Case{12, 1}, Case{40, 40}}) {
    Surface s(GetParam(), 14, 10);
    s.canvas()->Draw(c.x, c.y, picture.get());
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 14; ++x) {
        const int px = x - c.x, py = y - c.y;
        const bool covered = px >= 0 && py >= 0 && px < 9 && py < 7;
        ASSERT_EQ(s.canvas()->Pixels(x, y), covered ? positionColor(px, py) : kBackground)
            << "draw at " << c.x << "," << c.y << ": pixel " << x << "," << y;
      }
    }
  }
}

TEST_P(CanvasTest, CopyRectStretchesAndMirrors) {
  struct Case {
    const char* name;
    TRect dest, source;
    int width, height;  // of the target
    // The source pixel shown at (x, y), or x = -1 where the target keeps its background.
    std::function<std::pair<int, int>(int, int)> shows;
  };
  // 11 columns go pixel by pixel; at 67 a copy at the same size goes by runs of columns.
  for (const int W : {11, 67}) {
    const int H = 6;
    const Case cases[] = {
        {"mirror", Rect(0, 0, W, H), Rect(W - 1, 0, 0, H), W, H,
         [&](int x, int y) {
           // The source spans W - 1 columns for W target columns, so one is repeated. With W = 11,
           // x = 0 and x = 1 both show column 10, x = 2 shows 9 and x = 10 shows 1; column 0 does
           // not appear.
           return std::pair{W - 1 - x * (W - 1) / W, y};
         }},
        {"same size", Rect(0, 0, W, H), Rect(0, 0, W, H), W, H,
         [](int x, int y) {
           return std::pair{x, y};
         }},
        {"double", Rect(0, 0, 2 * W, 2 * H), Rect(0, 0, W, H), 2 * W, 2 * H,
         [](int x, int y) {
           return std::pair{x / 2, y / 2};
         }},
        {"upside down", Rect(0, 0, W, H), Rect(0, H - 1, W, -1), W, H,
         [&](int x, int y) {
           // The source runs from H - 1 to an exclusive -1, a full H rows, so unlike the mirror
           // case nothing is stretched and row 0 is included.
           return std::pair{x, H - 1 - y};
         }},
        {"clipped", Rect(-3, 2, W - 3, H + 2), Rect(0, 0, W, H), W, H,
         [&](int x, int y) {
           // Clipping must shift the source too: target (0, 2) shows source (3, 0). The top two
           // rows and the last three columns lie outside the destination and keep their
           // background.
           return y < 2 || x + 3 >= W ? std::pair{-1, -1} : std::pair{x + 3, y - 2};
         }},
    };
    const auto picture = positionBitmap(W, H);
    for (const Case& c : cases) {
      Surface s(GetParam(), c.width, c.height);
      s.canvas()->CopyRect(c.dest, picture->Canvas(), c.source);
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const auto [sx, sy] = c.shows(x, y);
          ASSERT_EQ(s.canvas()->Pixels(x, y), sx < 0 ? kBackground : positionColor(sx, sy))
              << c.name << " at " << x << "," << y << " of width " << W;
        }
      }
    }
  }
}

// Repeats the mirror rule at a larger width, where rounding matters at the right edge: 639 * 639 /
// 640 is 638, so the last target column shows source column 1, not 0.
TEST_P(CanvasTest, MirroredCopyShowsTheLastColumnAtTheLeft) {
  const int W = 640, H = 4;
  const auto picture = positionBitmap(W, H);
  Surface s(GetParam(), W, H);
  s.canvas()->CopyRect(Rect(0, 0, W, H), picture->Canvas(), Rect(W - 1, 0, 0, H));
  for (int y = 0; y < H; ++y) {
    EXPECT_EQ(s.canvas()->Pixels(0, y), picture->Canvas()->Pixels(W - 1, y));
    EXPECT_EQ(s.canvas()->Pixels(W - 1, y), picture->Canvas()->Pixels(1, y));
  }
}

// Source and destination overlap in reverse order. Copying in place from left to right would put 7
// into column 0 and later read that 7 back for column 7, which should become 0.
TEST_P(CanvasTest, CopyWithinOneCanvasReadsTheOriginalPixels) {
  Surface s(GetParam(), 8, 1);
  for (int x = 0; x < 8; ++x)
    s.canvas()->SetPixel(x, 0, RGB(x, 0, 0));
  s.canvas()->CopyRect(Rect(0, 0, 8, 1), s.canvas(), Rect(7, 0, -1, 1));
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(s.canvas()->Pixels(x, 0), RGB(7 - x, 0, 0));
}

TEST(CanvasLock, CountsNestedLocks) {
  TBitmap bmp;
  TCanvas* canvas = bmp.Canvas();
  canvas->Lock();
  canvas->Lock();
  EXPECT_EQ(canvas->LockCount(), 2);
  // A successful TryLock counts like Lock and needs its own Unlock, hence three calls below.
  EXPECT_TRUE(canvas->TryLock());  // recursive on the same thread
  EXPECT_EQ(canvas->LockCount(), 3);
  canvas->Unlock();
  canvas->Unlock();
  canvas->Unlock();
  EXPECT_EQ(canvas->LockCount(), 0);
}

}  // namespace
