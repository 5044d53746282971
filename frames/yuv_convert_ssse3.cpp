// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// SSSE3 row converters: the arithmetic of yuv_convert_simd.h on 16-byte vectors, 16 pixels a
// step, for processors without AVX2. This file alone is compiled with -mssse3.
#include "frames/yuv_convert_simd.h"

const YuvRowConverters kSsse3Rows{i420RowPairSimd<16>, yuy2RowSimd<16>};
