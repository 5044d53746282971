// TForm1's new-frame handler: the frame into the working bitmap, the cross-hair, the mirror.
#include "app/main_form.h"

void TForm1::NewVideoFrame(TObject*, std::int32_t, std::int32_t, void*) {
  fVideoImage->GetBitmap(fVideoBitmap.get());
  const int W = fVideoBitmap->Width();
  const int H = fVideoBitmap->Height();

  if (CheckBox_Crosshair.isChecked()) {
    TCanvas* canvas = fVideoBitmap->Canvas();
    canvas->Brush()->SetStyle(bsClear);
    canvas->Pen()->SetWidth(3);
    canvas->Pen()->SetColor(clRed);
    canvas->MoveTo(0, H / 2);
    canvas->LineTo(W, H / 2);
    canvas->MoveTo(W / 2, 0);
    canvas->LineTo(W / 2, H);
    for (int i = 1; i <= 3; ++i) {
      const int r = i * (H / 8);
      canvas->Ellipse(W / 2 - r, H / 2 - r, W / 2 + r, H / 2 + r);
    }
  }

  if (CheckBox_Mirror.isChecked())
    PaintBox1.Canvas()->CopyRect(Rect(0, 0, W, H), fVideoBitmap->Canvas(), Rect(W - 1, 0, 0, H));
  else
    PaintBox1.Canvas()->Draw(0, 0, fVideoBitmap.get());
}
