// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fills the colour conversion tables of the YUV decoders.
#include "frames/yuv_tables.h"

#include <cmath>

namespace {

// One table entry: the product is rounded to double first, then the offset is added, and the sum
// is rounded to the nearest integer with an exact half going to the even neighbour (the default
// rounding mode). This file is
// compiled with -ffp-contract=off: a fused multiply-add would skip the rounding of the product
// and change entries such as ValueY_298[250] and ValueV_409[172].
std::int32_t roundedEntry(double factor, int i, double offset) {
  const double product = factor * static_cast<double>(i);
  return static_cast<std::int32_t>(std::nearbyint(product + offset));
}

}  // namespace

void PrepareYUY2Tables(TYUVTables& tables) {
  if (tables.fYUY2TablesPrepared) return;
  for (int i = 0; i < 256; ++i) {
    tables.ValueY_298[i] = roundedEntry(298.082, i, 0.0);
    tables.ValueU_100[i] = roundedEntry(-100.291, i, 0.0);
    tables.ValueU_516[i] = roundedEntry(516.412, i, -70870.016);
    tables.ValueV_409[i] = roundedEntry(408.583, i, -57067.776);
    tables.ValueV_208[i] = roundedEntry(-208.12, i, 34707.456);
  }
  for (int i = -1023; i <= 1023; ++i) {
    const int clipped = i < 0 ? 0 : (i > 255 ? 255 : i);
    tables.ValueClip[i + kValueClipZero] = static_cast<BYTE>(clipped);
  }
  tables.fYUY2TablesPrepared = true;
}
