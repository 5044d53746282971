// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TForm1's "Fit picture to window": the working bitmap, cross-hair included, scaled to the
// largest size that fits the paint box, centred on the window's face colour, optionally
// mirrored. The working bitmap, and so the snapshot, is never scaled.
#include "app/main_form.h"
#include "platform/vcl/scale_pixels.h"

namespace {

TRect fittedRect(TBitmap& picture, const QWidget& box) {
  return fitRect(picture.Width(), picture.Height(), box.width(), box.height());
}

void fillFaceColour(TCanvas& canvas, const TRect& rect) {
  if (rect.Left < rect.Right && rect.Top < rect.Bottom) canvas.FillRect(rect);
}

}  // namespace

// The mirror flips the scaled picture as a whole: no column is stretched.
void TForm1::showFittedBitmap() {
  const TRect r = fittedRect(*fVideoBitmap, PaintBox1);
  const int W = PaintBox1.width();
  const int H = PaintBox1.height();
  TCanvas& canvas = *PaintBox1.Canvas();
  canvas.Lock();
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnFace);
  fillFaceColour(canvas, Rect(0, 0, W, r.Top));
  fillFaceColour(canvas, Rect(0, r.Bottom, W, H));
  fillFaceColour(canvas, Rect(0, r.Top, r.Left, r.Bottom));
  fillFaceColour(canvas, Rect(r.Right, r.Top, W, r.Bottom));
  const bool mirrored = CheckBox_Mirror.isChecked();
  canvas.StretchDraw(mirrored ? Rect(r.Right, r.Top, r.Left, r.Bottom) : r, fVideoBitmap.get());
  canvas.Unlock();
}

// The paint box keeps what was drawn on it, so switching either way clears it to the face
// colour and shows the last picture again the new way: switched off, the picture is back at
// the top left at its own size with the face colour beyond it, as after a start.
void TForm1::fitToWindowToggled() {
  TCanvas& canvas = *PaintBox1.Canvas();
  canvas.Lock();
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(Rect(0, 0, PaintBox1.width(), PaintBox1.height()));
  if (!fVideoBitmap->Empty()) showWorkingBitmap();
  canvas.Unlock();
}

QRect TForm1::pictureOnScreen() const {
  if (!fitToWindow_->isChecked()) return QRect(0, 0, fVideoBitmap->Width(), fVideoBitmap->Height());
  const TRect r = fittedRect(*fVideoBitmap, PaintBox1);
  return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}
