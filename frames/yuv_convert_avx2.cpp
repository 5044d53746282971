// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// AVX2 row converters: the arithmetic of yuv_convert_simd.h on 32-byte vectors, 32 pixels a step.
// This file alone is compiled with -mavx2.
#include "frames/yuv_convert_simd.h"

const YuvRowConverters kAvx2Rows{i420RowPairSimd<32>, yuy2RowSimd<32>};
