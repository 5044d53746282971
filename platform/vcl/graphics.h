// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Colours, rectangles and the base class of pictures that a canvas can draw.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/export.h"
#include "platform/vcl/system.h"

// A colour as 0x00BBGGRR (red in the lowest byte). Values with the top bit set name a
// system colour, resolved by ColorToRGB.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
// The face colour of buttons and panels: a system colour.
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008);

// Resolves a system colour to its RGB value (the usual light grey for clBtnFace, black
// for clWindowText); plain colours come back unchanged.
TARNELO_EXPORT TColor ColorToRGB(TColor color);

inline constexpr std::uint8_t GetRValue(TColor c) {
  return static_cast<std::uint8_t>(c);
}
inline constexpr std::uint8_t GetGValue(TColor c) {
  return static_cast<std::uint8_t>(c >> 8);
}
inline constexpr std::uint8_t GetBValue(TColor c) {
  return static_cast<std::uint8_t>(c >> 16);
}
inline constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// A rectangle: Left and Top inside it, Right and Bottom just outside.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline constexpr TRect Rect(int left, int top, int right, int bottom) {
  return TRect{left, top, right, bottom};
}

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

class TCanvas;
struct PixelSurface;

// A picture that a canvas can draw at a point at its own size, or scaled into a rectangle.
class TARNELO_EXPORT TGraphic : public TObject {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }

 protected:
  friend class TCanvas;
  // Draws the picture with its top-left corner at (x, y), clipped to the canvas.
  virtual void Draw(TCanvas* canvas, int x, int y) = 0;
  // For Draw: copies pixels onto the canvas with their top-left corner at (x, y), clipped.
  // `owner`, when given, owns memory that stays unchanged for as long as anybody holds it, so
  // that the canvas may keep the pixels and copy them later.
  static void DrawPixels(TCanvas* canvas, int x, int y, const PixelSurface& pixels,
                         std::shared_ptr<const void> owner = nullptr);
  // Draws the picture scaled into `rect`, filtered (see TCanvas::StretchDraw).
  virtual void StretchDraw(TCanvas* canvas, const TRect& rect) = 0;
  // For StretchDraw: scales pixels into the rectangle of the canvas, clipped; `owner` as for
  // DrawPixels.
  static void StretchDrawPixels(TCanvas* canvas, const TRect& rect, const PixelSurface& pixels,
                                std::shared_ptr<const void> owner = nullptr);
};
