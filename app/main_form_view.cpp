// TForm1's new-frame handler: the frame into the working bitmap, the cross-hair, the mirror,
// and what only the screen shows over the picture (the frame rate, a lost camera, a failure).
#include <QRect>
#include <QString>
#include <algorithm>

#include "app/main_form.h"
#include "frames/cross_hair.h"

void TForm1::NewVideoFrame(TObject*, std::int32_t, std::int32_t, void*) {
  screenLabels_.hideCameraLost();  // frames arrive again
  // A capture that runs again (after a size switch that failed) takes its failure away; frames
  // still queued from before a failed start come while nothing runs and leave it.
  if (fVideoImage->VideoRunning()) screenLabels_.hideFailure();
  fVideoImage->GetBitmap(fVideoBitmap.get());
  if (CheckBox_Crosshair.isChecked()) drawCrossHair(*fVideoBitmap);

  showWorkingBitmap();
  showFrameRate();
  frameLog_.frameShown(fVideoImage->FramesPerSecond(), fVideoImage->FramesSkipped());
}

void TForm1::showWorkingBitmap() {
  const int W = fVideoBitmap->Width();
  const int H = fVideoBitmap->Height();
  if (CheckBox_Mirror.isChecked())
    PaintBox1.Canvas()->CopyRect(Rect(0, 0, W, H), fVideoBitmap->Canvas(), Rect(W - 1, 0, 0, H));
  else
    PaintBox1.Canvas()->Draw(0, 0, fVideoBitmap.get());
}

// The figures show once there is a picture; they live on the layer over the paint box, so
// never in the working bitmap or a snapshot, and go from the screen when switched off.
void TForm1::showFrameRate() {
  if (!showFrameRate_->isChecked() || fVideoBitmap->Empty()) {
    screenLabels_.setFrameRate(QString());
    return;
  }
  screenLabels_.setFrameRate(QStringLiteral("%1 fps, %2 skipped")
                                 .arg(QString::number(fVideoImage->FramesPerSecond(), 'f', 1))
                                 .arg(fVideoImage->FramesSkipped()));
}

// In the middle of the last picture on screen, or of the paint box when there was none.
void TForm1::showCameraLost() {
  QRect area = PaintBox1.rect();
  if (!fVideoBitmap->Empty()) area &= QRect(0, 0, fVideoBitmap->Width(), fVideoBitmap->Height());
  screenLabels_.showCameraLost(area);
}

// Why the camera failed, in the middle of the paint box; nothing when it did not.
void TForm1::showFailure() {
  screenLabels_.showFailure(toQString(fVideoImage->LastFailure().Message), PaintBox1.rect());
}
