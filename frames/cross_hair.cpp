// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The red cross-hair a viewer draws into the picture: two lines and three circles.
#include "frames/cross_hair.h"

void drawCrossHair(TBitmap& bitmap) {
  const int W = bitmap.Width();
  const int H = bitmap.Height();
  TCanvas* canvas = bitmap.Canvas();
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
