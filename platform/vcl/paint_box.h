// TPaintBox: a widget whose canvas draws into a picture that the widget keeps and shows.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/export.h"
#include "platform/vcl/canvas.h"

// What the canvas draws stays in the picture, and on screen, until something draws over
// it; the widget has no paint handler of its own. The picture has the widget's size
// (drawing beyond it is clipped); when the widget grows, the new area shows the button face
// colour, and what was drawn stays at the top left.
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
  // Makes the picture the widget's size; call with the canvas locked, on the widget's
  // thread.
  void FitPicture();
  PixelSurface Surface();
  void RequestRepaint();

  QImage picture_;
  std::unique_ptr<TCanvas> canvas_;
};
