// TForm1's new-frame handler: the frame into the working bitmap, the cross-hair, the mirror,
// and what only the screen shows over the picture (the frame rate, a lost camera).
#include <QSize>
#include <QString>
#include <algorithm>

#include "app/main_form.h"
#include "frames/cross_hair.h"

void TForm1::NewVideoFrame(TObject*, std::int32_t, std::int32_t, void*) {
  cameraLost_ = false;  // frames arrive again
  fVideoImage->GetBitmap(fVideoBitmap.get());
  if (CheckBox_Crosshair.isChecked()) drawCrossHair(*fVideoBitmap);

  showWorkingBitmap();
}

void TForm1::showWorkingBitmap() {
  const int W = fVideoBitmap->Width();
  const int H = fVideoBitmap->Height();
  if (CheckBox_Mirror.isChecked())
    PaintBox1.Canvas()->CopyRect(Rect(0, 0, W, H), fVideoBitmap->Canvas(), Rect(W - 1, 0, 0, H));
  else
    PaintBox1.Canvas()->Draw(0, 0, fVideoBitmap.get());
  // Drawn on the paint box after the picture, so never into the working bitmap or a snapshot.
  if (showFrameRate_->isChecked()) drawFrameRate();
  if (cameraLost_) drawCameraLost();
}

namespace {

constexpr int kLabelMargin = 4;

// The size of the box drawLabel draws for `text` in a font of `points`.
QSize labelSize(TCanvas& canvas, int points, const String& text) {
  canvas.Font()->SetSize(points);
  return QSize(canvas.TextWidth(text) + 2 * kLabelMargin,
               canvas.TextHeight(text) + 2 * kLabelMargin);
}

// Writes `text` in white on a black box whose top-left corner is (x, y).
void drawLabel(TCanvas& canvas, int x, int y, int points, const String& text) {
  const QSize size = labelSize(canvas, points, text);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBlack);
  canvas.FillRect(Rect(x, y, x + size.width(), y + size.height()));
  canvas.Brush()->SetStyle(bsClear);
  canvas.Font()->SetColor(clWhite);
  canvas.TextOut(x + kLabelMargin, y + kLabelMargin, text);
}

}  // namespace

void TForm1::drawFrameRate() {
  const QString text = QStringLiteral("%1 fps, %2 skipped")
                           .arg(QString::number(fVideoImage->FramesPerSecond(), 'f', 1))
                           .arg(fVideoImage->FramesSkipped());
  drawLabel(*PaintBox1.Canvas(), 0, 0, 10, fromQString(text));
}

// In the middle of the last picture on screen, or of the paint box when there was none.
void TForm1::drawCameraLost() {
  constexpr int kPoints = 16;
  const String text = u"Camera disconnected";
  TCanvas& canvas = *PaintBox1.Canvas();
  const QSize size = labelSize(canvas, kPoints, text);
  const bool picture = !fVideoBitmap->Empty();
  const int width =
      picture ? std::min(fVideoBitmap->Width(), PaintBox1.width()) : PaintBox1.width();
  const int height =
      picture ? std::min(fVideoBitmap->Height(), PaintBox1.height()) : PaintBox1.height();
  drawLabel(canvas, std::max(0, (width - size.width()) / 2),
            std::max(0, (height - size.height()) / 2), kPoints, text);
}
