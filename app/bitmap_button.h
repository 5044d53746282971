// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A push button with a glyph beside its caption that shows the button's state.
#pragma once

#include <QPushButton>

#include "app/button_glyphs.h"

// Shows the glyph's normal picture, its disabled picture while the button is disabled and its
// pressed picture while the button is held down. Thread-bound to the user-interface thread.
class BitmapButton : public QPushButton {
 public:
  explicit BitmapButton(QWidget* parent = nullptr);

  void setGlyph(ButtonGlyph glyph);
  // The picture the button shows in its current state.
  const QPixmap& currentGlyph() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ButtonGlyph glyph_;
};
