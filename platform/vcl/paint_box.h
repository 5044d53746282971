// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TPaintBox: a widget whose canvas draws into a picture that the widget keeps and shows.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/export.h"
#include "platform/vcl/canvas.h"

// What the canvas draws stays in the picture, and on screen, until something draws over
// it; the widget has no paint handler of its own. The picture has the widget's size
// (drawing beyond it is clipped); when the widget grows, the new area shows the button face
// colour, and what was drawn stays at the top left.
//
// A bitmap drawn on the canvas from the widget's own thread, at its own size, stretched or
// scaled with the area filter (StretchDraw), is not converted at once: the box keeps it (its
// pixels stay unchanged while held, see TBitmap) and converts or scales it when the window
// system repaints, straight into the window's picture and only the part that is exposed. The
// retained picture takes it over when something else is drawn or read, when the widget is
// resized, or when a later picture does not cover it all (what it leaves uncovered stays);
// a fill beside it (the margins of a fitted picture) leaves it kept.
//
// Threads: the widget belongs to the user-interface thread. The canvas may be drawn on
// from another thread under the canvas's lock; the widget then repaints on its own thread.
// Showing the picture takes the same lock.
class TARNELO_EXPORT TPaintBox : public QWidget {
 public:
  explicit TPaintBox(QWidget* parent = nullptr);
  ~TPaintBox() override;

  TCanvas* Canvas() { return canvas_.get(); }
  // A copy of the retained picture (Format_RGB32).
  QImage Picture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class PaintBoxCanvas;
  // A picture drawn but not yet converted into picture_: `sourceRect` of `source` onto `dest`,
  // stretched or scaled as `scaling` says, covering `area` of the box.
  struct KeptCopy {
    TRect dest;
    PixelSurface source;
    TRect sourceRect;
    CopyScaling scaling;
    QRect area;
    std::shared_ptr<const void> owner;  // keeps the source's memory unchanged
  };

  // Makes the picture the widget's size; call with the canvas locked, on the widget's
  // thread.
  void FitPicture();
  // The picture to draw into; the kept copy goes into it first unless only `touched` (box
  // coordinates), which lies beside it, is drawn.
  PixelSurface Surface(const QRect* touched);
  void RequestRepaint();
  // The canvas's offer of a copy (TCanvas::TakeCopy); call with the canvas locked.
  bool KeepCopy(const TRect& dest, const PixelSurface& source, const TRect& sourceRect,
                const std::shared_ptr<const void>& owner, CopyScaling scaling);
  // Converts the kept copy into picture_ and lets it go.
  void ConvertKept();
  // Converts the part of the kept copy inside `area` (box coordinates) into `target`, whose
  // top-left pixel is the box's pixel area.topLeft(); kStreamed for the window's image.
  void DrawKept(const PixelSurface& target, const QRect& area,
                PixelWrites writes = PixelWrites::kCached);

  QImage picture_;
  std::optional<KeptCopy> kept_;
  StretchTables keptTables_;
  ScaleTables keptScaleTables_;
  std::unique_ptr<TCanvas> canvas_;
};
