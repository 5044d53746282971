// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The viewer's cross-hair drawn step by step with canvas calls, for the canvas tests and the
// graphics benchmark (header-only: the benchmarks include it without linking test support).
#pragma once

#include "platform/vcl/canvas.h"

// The pen of the cross-hair: red, three pixels wide, with a clear brush so circles stay open.
inline void setCrossHairPen(TCanvas* canvas) {
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetWidth(3);
  canvas->Pen()->SetColor(clRed);
}

// With the pen set: a line across the middle row and down the middle column of a `w` × `h`
// picture, and circles of radius one, two and three eighths of `h` round its centre.
inline void strokeCrossHair(TCanvas* canvas, int w, int h) {
  canvas->MoveTo(0, h / 2);
  canvas->LineTo(w, h / 2);
  canvas->MoveTo(w / 2, 0);
  canvas->LineTo(w / 2, h);
  for (int i = 1; i <= 3; ++i) {
    const int r = i * (h / 8);
    canvas->Ellipse(w / 2 - r, h / 2 - r, w / 2 + r, h / 2 + r);
  }
}

inline void drawCanvasCrossHair(TCanvas* canvas, int w, int h) {
  setCrossHairPen(canvas);
  strokeCrossHair(canvas, w, h);
}
