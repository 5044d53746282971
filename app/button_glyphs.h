// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The small pictures on the main window's bitmap buttons, drawn at start-up.
#pragma once

#include <QPixmap>

// What a glyph shows.
enum class GlyphKind {
  kStart,          // a green triangle pointing right
  kStop,           // a red square
  kCameraOptions,  // a camera
  kVideoOptions,   // a strip of film
  kSave,           // a floppy disk
};

// One glyph in the three states a bitmap button shows: normal, disabled (grey, faded) and
// pressed (moved one pixel right and down, slightly darker).
struct ButtonGlyph {
  QPixmap normal;
  QPixmap disabled;
  QPixmap pressed;
};

inline constexpr int kGlyphSize = 16;

// Draws the glyph; needs the Qt application.
ButtonGlyph makeButtonGlyph(GlyphKind kind);
