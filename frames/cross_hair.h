// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The red cross-hair a viewer draws into the picture: two lines and three circles.
#pragma once

#include "platform/export.h"
#include "platform/vcl/bitmap.h"

// Draws into `bitmap` a red line three pixels wide across its middle row and down its middle
// column, and three circles round the centre with radii of one, two and three eighths of its
// height.
TARNELO_EXPORT void drawCrossHair(TBitmap& bitmap);
