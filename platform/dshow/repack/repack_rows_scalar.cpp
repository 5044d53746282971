// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The plain row operations of the repacks, a byte at a time.
#include "platform/dshow/repack/repack_rows.h"

void splitPairsScalar(const BYTE* src, BYTE* first, BYTE* second, std::size_t pairs) {
  for (std::size_t i = 0; i < pairs; ++i) {
    first[i] = src[2 * i];
    second[i] = src[2 * i + 1];
  }
}

void swapPairsScalar(const BYTE* src, BYTE* dst, std::size_t pairs) {
  for (std::size_t i = 0; i < pairs; ++i) {
    const BYTE a = src[2 * i];
    dst[2 * i] = src[2 * i + 1];
    dst[2 * i + 1] = a;
  }
}

void swapChromaScalar(const BYTE* src, BYTE* dst, std::size_t groups) {
  for (std::size_t i = 0; i < groups; ++i) {
    const BYTE v = src[4 * i + 1];
    dst[4 * i] = src[4 * i];
    dst[4 * i + 1] = src[4 * i + 3];
    dst[4 * i + 2] = src[4 * i + 2];
    dst[4 * i + 3] = v;
  }
}

const RepackRows kScalarRepackRows{splitPairsScalar, swapPairsScalar, swapChromaScalar};
