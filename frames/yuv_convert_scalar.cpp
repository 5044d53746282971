// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Table-driven row converters: every output byte is a clip-table read of a sum of table entries.
#include "frames/yuv_convert_rows.h"

namespace {

// The chroma terms of one pixel pair: the blue, green and red table sums.
struct ChromaSums {
  int blue;
  int green;
  int red;
};

inline ChromaSums chromaSums(const TYUVTables& t, BYTE u, BYTE v) {
  return {t.ValueU_516[u], t.ValueU_100[u] + t.ValueV_208[v], t.ValueV_409[v]};
}

// Writes the pixel of luma sample `y` as blue, green, red. The division truncates toward zero,
// so sums from -255 to -1 read entry 0 of the clip table like the small positive ones; the
// sums stay within -70870..136826, far inside the table's -1023..1023.
inline void writePixel(const TYUVTables& t, BYTE y, const ChromaSums& c, BYTE* out) {
  const int luma = t.ValueY_298[y];
  const BYTE* clip = t.ValueClip.data() + kValueClipZero;
  out[0] = clip[(luma + c.blue) / 256];
  out[1] = clip[(luma + c.green) / 256];
  out[2] = clip[(luma + c.red) / 256];
}

}  // namespace

void i420RowPairScalar(const TYUVTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* u,
                       const BYTE* v, int pairs, BYTE* d0, BYTE* d1) {
  for (int i = 0; i < pairs; ++i) {
    const ChromaSums c = chromaSums(tables, u[i], v[i]);
    writePixel(tables, y0[2 * i], c, d0 + 6 * i);
    writePixel(tables, y0[2 * i + 1], c, d0 + 6 * i + 3);
    writePixel(tables, y1[2 * i], c, d1 + 6 * i);
    writePixel(tables, y1[2 * i + 1], c, d1 + 6 * i + 3);
  }
}

void yuy2RowScalar(const TYUVTables& tables, const BYTE* src, int pairs, BYTE* dst) {
  for (int i = 0; i < pairs; ++i) {
    const BYTE* group = src + 4 * i;
    const ChromaSums c = chromaSums(tables, group[1], group[3]);
    writePixel(tables, group[0], c, dst + 6 * i);
    writePixel(tables, group[2], c, dst + 6 * i + 3);
  }
}

const YuvRowConverters kScalarRows{i420RowPairScalar, yuy2RowScalar};
