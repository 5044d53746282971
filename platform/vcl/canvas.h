// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The drawing surface of bitmaps and paint boxes: pen, brush, font, lines, ellipses, text,
// pictures and stretched copies.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/export.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/pixel_surface.h"
#include "platform/vcl/scale_pixels.h"

class QFont;

// How an offered copy (TCanvas::TakeCopy) maps its source onto its destination.
enum class CopyScaling {
  kNearest,  // stretchPixels: each destination pixel takes the nearest source pixel
  kArea,     // scalePixels: the area filter of StretchDraw
};

// The pen that draws lines and outlines. A width below 1 draws as 1.
class TPen {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  int Width() const { return width_; }
  void SetWidth(int width) { width_ = width; }

 private:
  TColor color_ = clBlack;
  int width_ = 1;
};

enum TBrushStyle { bsSolid, bsClear };

// The brush that fills shapes and the background of text; bsClear fills nothing.
class TBrush {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style) { style_ = style; }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// The font of text. Size is in points at 96 dots per inch (10 points are 13 pixels). Text
// is drawn without antialiasing, in the font colour only.
class TFont {
 public:
  String Name() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }

 private:
  String name_ = u"DejaVu Sans";
  int size_ = 10;
  TColor color_ = clWindowText;
};

// Draws on a picture's memory. A fresh canvas has a black pen of width 1, a solid white
// brush and a 10-point "DejaVu Sans" font in the window text colour (black).
//
// Drawing follows the platform's rules: a line leaves out its end point; a wide pen is
// centred on axis-aligned lines (width 3 covers the line's row and one row either side);
// an ellipse, outline included, lies inside its bounding box (columns Left..Right-1, rows
// Top..Bottom-1), its outline drawn inwards from the box's edge, an empty box draws
// nothing; everything is clipped to the picture.
//
// Threads: Lock, Unlock, TryLock and LockCount may be called from any thread; the lock is
// recursive. Every drawing call takes the lock for its duration, so a thread that holds it
// keeps other threads' drawing out. Pen, brush, font and pen position are plain state:
// change them only while holding the lock when two threads draw.
class TARNELO_EXPORT TCanvas : public TObject {
 public:
  ~TCanvas() override;

  TPen* Pen() { return &pen_; }
  TBrush* Brush() { return &brush_; }
  TFont* Font() { return &font_; }

  TPoint PenPos() const { return penPos_; }
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  // Fills the rectangle with the brush (nothing when the brush is clear).
  void FillRect(const TRect& rect);

  // Draws a picture at its own size with its top-left corner at (x, y).
  void Draw(int x, int y, TGraphic* graphic);
  // Copies `source` of another canvas's picture onto `dest`, stretched to fit; a source
  // rectangle that runs right to left (or bottom to top) mirrors the picture. Columns map
  // by nearest neighbour; see stretchPixels.
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
  // Draws a picture scaled into `rect`, filtered so that it neither aliases when reduced nor
  // shows blocks when enlarged (the area filter of scalePixels); a rectangle whose right edge
  // lies before its left edge covers the columns Right..Left-1 and mirrors the picture. The
  // picture must not be this canvas's own.
  void StretchDraw(const TRect& rect, TGraphic* graphic);

  // Draws text with its top-left corner at (x, y), on a background of the brush colour
  // when the brush is solid; the pen position moves to the end of the text.
  void TextOut(int x, int y, const String& text);
  int TextHeight(const String& text);
  int TextWidth(const String& text);

  // The colour of one pixel (0x00BBGGRR), or -1 outside the picture; SetPixel draws one.
  TColor Pixels(int x, int y);
  void SetPixel(int x, int y, TColor color);

  void Lock();
  void Unlock();
  bool TryLock();
  // How many Lock calls wait for their Unlock; readable from any thread.
  int LockCount() const { return lockCount_.load(std::memory_order_relaxed); }

 protected:
  TCanvas();
  // The memory to draw into now; empty when there is none. Called with the lock held.
  virtual PixelSurface GetSurface() = 0;
  // The memory to draw into when only the pixels of `area` (Left..Right-1, Top..Bottom-1) are
  // written: a canvas may leave what lies elsewhere as it is. The same as GetSurface unless a
  // canvas knows better. Called with the lock held.
  virtual PixelSurface GetSurfaceFor(const TRect& area) {
    (void)area;
    return GetSurface();
  }
  // The memory to read when this canvas is the source of a copy; the same as GetSurface
  // unless reading needs less (a bitmap need not make shared pixels its own to be read).
  virtual PixelSurface GetSourceSurface() { return GetSurface(); }
  // The owner of GetSourceSurface's memory when that memory stays unchanged for as long as
  // anybody holds it (a bitmap's shared pixels); null otherwise.
  virtual std::shared_ptr<const void> SourceOwner() { return nullptr; }
  // Offered every copy onto this canvas of a picture whose memory stays unchanged while
  // `owner` is held (Draw, StretchDraw of a bitmap, CopyRect from a bitmap's canvas) before it
  // is done: `source`'s rectangle `sourceRect` onto `dest`, stretched as stretchPixels does it
  // (kNearest) or, with `sourceRect` the whole picture, scaled as scalePixels does it (kArea). A
  // canvas that takes it (and returns true) shows the same pixels, now or later, and reports its
  // change itself; otherwise the copy is done at once. Called with the lock held.
  virtual bool TakeCopy(const TRect& dest, const PixelSurface& source, const TRect& sourceRect,
                        const std::shared_ptr<const void>& owner, CopyScaling scaling) {
    (void)dest;
    (void)source;
    (void)sourceRect;
    (void)owner;
    (void)scaling;
    return false;
  }
  // Called after each drawing call, with the lock held.
  virtual void Changed() {}

 private:
  friend class TGraphic;
  void DrawPixels(int x, int y, const PixelSurface& source,
                  const std::shared_ptr<const void>& owner);
  void StretchDrawPixels(const TRect& rect, const PixelSurface& source,
                         const std::shared_ptr<const void>& owner);
  void FillSpan(const PixelSurface& s, int y, int x0, int x1, TColor rgb);
  QFont MakeFont() const;

  TPen pen_;
  TBrush brush_;
  TFont font_;
  TPoint penPos_;
  StretchTables stretchTables_;
  ScaleTables scaleTables_;
  std::recursive_mutex mutex_;
  // Changed only by the thread that holds mutex_; the count is advisory for other threads
  // (the mutex does the excluding), so relaxed ordering is enough.
  std::atomic<int> lockCount_{0};
};
