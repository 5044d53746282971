// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The canvas: lines, ellipses and fills by our own spans, text through Qt, pictures and
// stretched copies through our own pixel copies.
#include "platform/vcl/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/vcl/system.h"

namespace {

// Turns drawing calls into pixel writes on memory that the derived canvas hands out. A call that
// draws takes the recursive mutex, asks for the surface at that moment, writes through the pixel
// helpers or Qt, and reports with Changed. Pictures take a detour: the graphic is asked to draw
// itself and calls back into DrawPixels or StretchDrawPixels, which first offer the copy to
// TakeCopy and touch the surface only when it is refused.
constexpr std::int64_t kCoordinateLimit = 1 << 30;

// A rectangle from 64-bit edges, clamped to what a picture can hold, so that far-away
// coordinates cannot overflow.
TRect clampedRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  auto c = [](std::int64_t v) {
    // The limit fits an int, so the cast keeps the value: 2147483647 + 10, summed in 64 bits,
    // becomes 1073741824.
    return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
  };
  return Rect(c(left), c(top), c(right), c(bottom));
}

QColor toQColor(TColor rgb) {
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// A QImage over the surface's memory, in the surface's own row order.
QImage imageView(const PixelSurface& s) {
  // The image borrows the memory, so painting on it writes straight into the surface, and it must
  // not outlive that memory.
  return QImage(s.bits, s.width, s.height, s.stride,
                s.layout == PixelLayout::kBgr24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
}

}  // namespace

TColor ColorToRGB(TColor color) {
  // Only negative values are looked up as system colours; one that the switch does not list draws
  // as black.
  if (color >= 0) return color;
  switch (static_cast<std::uint32_t>(color)) {
    case static_cast<std::uint32_t>(clBtnFace):
      return RGB(240, 240, 240);
    case static_cast<std::uint32_t>(clWindowText):
      return clBlack;
    default:
      return clBlack;
  }
}

void TGraphic::DrawPixels(TCanvas* canvas, int x, int y, const PixelSurface& pixels,
                          std::shared_ptr<const void> owner) {
  // The canvas method is private and friendship is not inherited, so graphics such as TBitmap
  // reach it through this base class.
  canvas->DrawPixels(x, y, pixels, owner);
}

void TGraphic::StretchDrawPixels(TCanvas* canvas, const TRect& rect, const PixelSurface& pixels,
                                 std::shared_ptr<const void> owner) {
  canvas->StretchDrawPixels(rect, pixels, owner);
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

void TCanvas::Lock() {
  mutex_.lock();
  lockCount_.fetch_add(1, std::memory_order_relaxed);
}

void TCanvas::Unlock() {
  // Counted down before the mutex is released, so that only the holder changes the count. Drawing
  // calls lock the mutex directly and are not counted.
  lockCount_.fetch_sub(1, std::memory_order_relaxed);
  mutex_.unlock();
}

bool TCanvas::TryLock() {
  if (!mutex_.try_lock()) return false;
  lockCount_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void TCanvas::MoveTo(int x, int y) {
  std::lock_guard lock(mutex_);
  penPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
  std::lock_guard lock(mutex_);
  const PixelSurface s = GetSurface();
  const int width = std::max(1, pen_.Width());
  const TColor rgb = ColorToRGB(pen_.Color());
  const int x0 = penPos_.X, y0 = penPos_.Y;
  // Moved before the early return, so the pen follows even when nothing can be drawn.
  penPos_ = {x, y};
  if (s.empty() || (x0 == x && y0 == y)) return;
  // Width 3 gives 1, centring the line; width 4 also gives 1, with the extra row or column after
  // the line.
  const std::int64_t before = (width - 1) / 2;  // rows (or columns) of a wide pen before the line
  if (y0 == y) {
    // The range is half-open and drops the end point in either direction: 2 to 6 covers columns
    // 2..5, 6 to 2 covers 3..6.
    const std::int64_t a = x0 < x ? x0 : static_cast<std::int64_t>(x) + 1;
    const std::int64_t b = x0 < x ? x : static_cast<std::int64_t>(x0) + 1;
    fillPixels(s, clampedRect(a, y - before, b, y - before + width), rgb);
  } else if (x0 == x) {
    const std::int64_t a = y0 < y ? y0 : static_cast<std::int64_t>(y) + 1;
    const std::int64_t b = y0 < y ? y : static_cast<std::int64_t>(y0) + 1;
    fillPixels(s, clampedRect(x - before, a, x - before + width, b), rgb);
  } else {
    // Qt's aliased stroke with a flat cap leaves out the end point. Rows are mirrored by
    // hand for bottom-up memory: pixel row y lies at image row height-1-y.
    QImage view = imageView(s);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(toQColor(rgb), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    auto row = [&](int v) { return s.bottomUp ? s.height - 1 - v : v; };
    painter.drawLine(QPoint(x0, row(y0)), QPoint(x, row(y)));
  }
  Changed();
}

void TCanvas::FillSpan(const PixelSurface& s, int y, int x0, int x1, TColor rgb) {
  if (x0 < x1) fillPixels(s, Rect(x0, y, x1, y + 1), rgb);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  std::lock_guard lock(mutex_);
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const PixelSurface s = GetSurface();
  if (s.empty() || x1 == x2 || y1 == y2) return;
  const TColor penRgb = ColorToRGB(pen_.Color());
  const TColor brushRgb = ColorToRGB(brush_.Color());
  const bool fill = brush_.Style() == bsSolid;
  const double w = std::max(1, pen_.Width());
  // Pixel (i, j) covers [i, i+1) x [j, j+1); it belongs to an ellipse when its centre does.
  const double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
  const double a = (static_cast<double>(x2) - x1) / 2, b = (static_cast<double>(y2) - y1) / 2;
  const double ai = a - w, bi = b - w;  // the inner edge of the outline
  const int rowFirst = std::max(y1, 0), rowEnd = std::min(y2, s.height);
  for (int j = rowFirst; j < rowEnd; ++j) {
    const double dy = j + 0.5 - cy;
    const double t = 1 - (dy / b) * (dy / b);
    if (t < 0) continue;
    const double ho = a * std::sqrt(t);
    // The first column whose centre is not left of the edge. For the box 0, 0, 10, 10 and a pen of
    // width 1, row 0 has dy = -4.5 and ho about 2.18, so the span is columns 3..6.
    const int outerFirst = static_cast<int>(std::ceil(cx - ho - 0.5));
    const int outerEnd = static_cast<int>(std::floor(cx + ho - 0.5)) + 1;
    // A pen as wide as the half-axis, or a row beyond the inner ellipse, leaves no interior; such
    // a row is all outline.
    if (ai > 0 && bi > 0 && std::abs(dy) < bi) {
      const double hi = ai * std::sqrt(1 - (dy / bi) * (dy / bi));
      // The interior is strict: a centre exactly on the inner edge belongs to the outline. In row
      // 5 of the same box hi is about 3.97, so the pen takes columns 0 and 9 and the brush 1..8.
      const int innerFirst = static_cast<int>(std::floor(cx - hi - 0.5)) + 1;
      const int innerEnd = static_cast<int>(std::ceil(cx + hi - 0.5));
      if (innerFirst < innerEnd) {
        FillSpan(s, j, outerFirst, innerFirst, penRgb);
        if (fill) FillSpan(s, j, innerFirst, innerEnd, brushRgb);
        FillSpan(s, j, innerEnd, outerEnd, penRgb);
        continue;
      }
    }
    FillSpan(s, j, outerFirst, outerEnd, penRgb);
  }
  Changed();
}

void TCanvas::FillRect(const TRect& rect) {
  std::lock_guard lock(mutex_);
  // Tested before asking for the surface, since that request alone makes a bitmap copy its shared
  // pixels.
  if (brush_.Style() != bsSolid) return;
  const PixelSurface s = GetSurfaceFor(rect);
  fillPixels(s, rect, ColorToRGB(brush_.Color()));
  Changed();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr) return;
  std::lock_guard lock(mutex_);
  // The graphic calls back into DrawPixels, which locks again; this needs the recursive mutex.
  graphic->Draw(this, x, y);
}

void TCanvas::DrawPixels(int x, int y, const PixelSurface& source,
                         const std::shared_ptr<const void>& owner) {
  std::lock_guard lock(mutex_);
  // A copy at the same size is a stretch from the whole picture onto a rectangle of its size.
  if (owner && !source.empty() &&
      TakeCopy(clampedRect(x, y, static_cast<std::int64_t>(x) + source.width,
                           static_cast<std::int64_t>(y) + source.height),
               source, Rect(0, 0, source.width, source.height), owner, CopyScaling::kNearest)) {
    return;
  }
  // For a bitmap drawn on its own canvas, `owner` makes its block count as shared: GetSurface
  // moves the bitmap to a new block while `source` goes on reading the old one.
  copyPixels(GetSurface(), x, y, source);
  Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (graphic == nullptr) return;
  std::lock_guard lock(mutex_);
  graphic->StretchDraw(this, rect);
}

void TCanvas::StretchDrawPixels(const TRect& rect, const PixelSurface& source,
                                const std::shared_ptr<const void>& owner) {
  std::lock_guard lock(mutex_);
  if (owner && !source.empty() && source.layout == PixelLayout::kBgr24 &&
      TakeCopy(rect, source, Rect(0, 0, source.width, source.height), owner, CopyScaling::kArea))
    return;
  scalePixels(GetSurface(), rect, source, scaleTables_);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (canvas == nullptr) return;
  if (canvas == this) {
    // Copying within one picture: take the source from a copy so that overlapping
    // rectangles read the original pixels.
    std::lock_guard lock(mutex_);
    const PixelSurface s = GetSurface();
    if (s.empty()) return;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(s.stride) * s.height);
    PixelSurface from = s;
    from.bits = copy.data();
    for (int r = 0; r < s.height; ++r)
      std::copy_n(s.row(r), s.stride, from.row(r));
    stretchPixels(s, dest, from, source, stretchTables_);
    Changed();
    return;
  }
  // Locks both without deadlock, even when another thread copies between the same canvases the
  // other way.
  std::scoped_lock lock(mutex_, canvas->mutex_);
  const PixelSurface from = canvas->GetSourceSurface();
  if (const auto owner = canvas->SourceOwner();
      owner && TakeCopy(dest, from, source, owner, CopyScaling::kNearest))
    return;
  // If both bitmaps share one block, GetSurface moves only the destination to a new one; `from`
  // stays valid because the source still holds the old.
  stretchPixels(GetSurface(), dest, from, source, stretchTables_);
  Changed();
}

QFont TCanvas::MakeFont() const {
  QFont font(toQString(font_.Name()));
  // 8 points give 10.67, rounded to 11 pixels. The minimum of 1 is there because Qt accepts only
  // sizes above zero.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(font_.Size() * 96.0 / 72.0))));
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

int TCanvas::TextHeight(const String& text) {
  std::lock_guard lock(mutex_);
  (void)text;  // one line: its height does not depend on the characters
  return QFontMetrics(MakeFont()).height();
}

int TCanvas::TextWidth(const String& text) {
  std::lock_guard lock(mutex_);
  return QFontMetrics(MakeFont()).horizontalAdvance(toQString(text));
}

void TCanvas::TextOut(int x, int y, const String& text) {
  std::lock_guard lock(mutex_);
  const QFont font = MakeFont();
  const QFontMetrics metrics(font);
  const QString qtext = toQString(text);
  const int width = metrics.horizontalAdvance(qtext);
  const int height = metrics.height();
  penPos_ = {x + width, y};
  const PixelSurface s = GetSurface();
  if (s.empty() || width <= 0 || height <= 0) return;
  if (brush_.Style() == bsSolid) {
    fillPixels(s,
               clampedRect(x, y, static_cast<std::int64_t>(x) + width,
                           static_cast<std::int64_t>(y) + height),
               ColorToRGB(brush_.Color()));
  }
  // The glyphs are drawn top-down into a mask of their own and copied pixel by pixel, so
  // that they come out the same in top-down and bottom-up memory.
  const int left = std::max(0, -x), top = std::max(0, -y);
  // The visible part, in mask coordinates: x = -5 and width 40 on a surface 20 wide give columns
  // 5..24, which land on 0..19.
  const int right = std::min(width, s.width - x), bottom = std::min(height, s.height - y);
  if (left < right && top < bottom) {
    QImage mask(width, height, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
      QPainter painter(&mask);
      painter.setRenderHint(QPainter::TextAntialiasing, false);
      painter.setFont(font);
      // Any opaque colour would do: only the mask's alpha is read, and the font colour is applied
      // while copying.
      painter.setPen(Qt::black);
      // Qt takes the baseline here, so the ascent puts the top of the text line at mask row 0.
      painter.drawText(0, metrics.ascent(), qtext);
    }
    const TColor rgb = ColorToRGB(font_.Color());
    for (int j = top; j < bottom; ++j) {
      const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(j));
      for (int i = left; i < right; ++i) {
        if (qAlpha(line[i]) >= 128) fillPixels(s, Rect(x + i, y + j, x + i + 1, y + j + 1), rgb);
      }
    }
  }
  Changed();
}

TColor TCanvas::Pixels(int x, int y) {
  std::lock_guard lock(mutex_);
  // The reading surface leaves a bitmap's shared pixels shared.
  const PixelSurface s = GetSourceSurface();
  if (s.empty() || x < 0 || y < 0 || x >= s.width || y >= s.height) return -1;
  return readPixel(s, x, y);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  std::lock_guard lock(mutex_);
  // A point outside the picture writes nothing; at x = 2147483647 both edges clamp to the same
  // value and the rectangle is empty.
  fillPixels(GetSurface(),
             clampedRect(x, y, static_cast<std::int64_t>(x) + 1, static_cast<std::int64_t>(y) + 1),
             ColorToRGB(color));
  Changed();
}
