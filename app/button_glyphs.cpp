// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The small pictures on the main window's bitmap buttons, drawn at start-up.
#include "app/button_glyphs.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace {

// Paints each glyph from simple shapes on a transparent square image, then derives the disabled
// and pressed pictures from that result, so a new kind needs only a new case in the switch. The
// work is done on QImage, whose pixels can be read and written directly, and makeButtonGlyph turns
// the finished images into pixmaps. Nothing is kept between calls.
QImage drawNormal(GlyphKind kind) {
  QImage image(kGlyphSize, kGlyphSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(0x20, 0x20, 0x20));
  switch (kind) {
    case GlyphKind::kStart:
      p.setBrush(QColor(0x20, 0xA0, 0x30));
      p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
      break;
    case GlyphKind::kStop:
      p.setBrush(QColor(0xD0, 0x20, 0x20));
      p.drawRect(3, 3, 10, 10);
      break;
    case GlyphKind::kCameraOptions:
      p.setBrush(QColor(0x50, 0x50, 0x58));
      p.drawRect(1, 4, 14, 10);
      p.drawRect(4, 2, 4, 2);
      p.setBrush(QColor(0x60, 0xA0, 0xE0));
      p.drawEllipse(5, 6, 6, 6);
      break;
    case GlyphKind::kVideoOptions:
      p.setBrush(QColor(0x30, 0x30, 0x30));
      p.drawRect(1, 2, 14, 12);
      // With the pen on, each 2 by 1 hole would grow by an outline to 3 by 2 pixels.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xF0, 0xF0, 0xF0));
      for (int x = 2; x < 15; x += 3) {
        p.drawRect(x, 3, 2, 1);
        p.drawRect(x, 12, 2, 1);
      }
      p.setBrush(QColor(0xF0, 0xC0, 0x40));
      p.drawRect(3, 5, 10, 6);
      break;
    case GlyphKind::kSave:
      p.setBrush(QColor(0x30, 0x50, 0xB0));
      p.drawRect(1, 1, 14, 14);
      p.setBrush(QColor(0xF8, 0xF8, 0xF8));
      p.drawRect(4, 1, 8, 5);
      p.setBrush(QColor(0xC0, 0xC0, 0xC0));
      p.drawRect(4, 9, 8, 6);
      break;
  }
  return image;
}

// Grey of the same lightness, faded to half its opacity.
QImage disabled(const QImage& normal) {
  // Not premultiplied, so colour and alpha can be set independently below.
  QImage image = normal.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Maps 0..255 onto 128..255: the outline's 32 becomes 128 + 16 = 144.
      const int grey = 128 + qGray(row[x]) / 2;
      row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) / 2);
    }
  }
  return image;
}

// Moved one pixel right and down and darkened, as a pushed-in button shows it.
QImage pressed(const QImage& normal) {
  QImage image(normal.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // The image keeps its size, so whatever lay in the last column or row is cut off.
  p.drawImage(1, 1, normal);
  // Tints only where the glyph has already painted; the transparent surroundings stay transparent.
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.fillRect(image.rect(), QColor(0, 0, 0, 48));
  return image;
}

}  // namespace

ButtonGlyph makeButtonGlyph(GlyphKind kind) {
  const QImage normal = drawNormal(kind);
  // In the order of ButtonGlyph's members; all three are pixmaps, so a swap would still compile.
  return ButtonGlyph{QPixmap::fromImage(normal), QPixmap::fromImage(disabled(normal)),
                     QPixmap::fromImage(pressed(normal))};
}
