// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A push button with a glyph beside its caption that shows the button's state.
#include "app/bitmap_button.h"

#include <QIcon>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// An icon that shows `pixmap` in every mode: the style must not fade or tint it again.
QIcon fixedIcon(const QPixmap& pixmap) {
  QIcon icon;
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
    icon.addPixmap(pixmap, mode);
  return icon;
}

}  // namespace

BitmapButton::BitmapButton(QWidget* parent) : QPushButton(parent) {}

void BitmapButton::setGlyph(ButtonGlyph glyph) {
  glyph_ = std::move(glyph);
  setIconSize(glyph_.normal.size());
  // The icon gives the button its size hint; paintEvent picks the picture for the state.
  setIcon(fixedIcon(glyph_.normal));
}

const QPixmap& BitmapButton::currentGlyph() const {
  if (!isEnabled()) return glyph_.disabled;
  if (isDown()) return glyph_.pressed;
  return glyph_.normal;
}

void BitmapButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.icon = fixedIcon(currentGlyph());
  painter.drawControl(QStyle::CE_PushButton, option);
}
