// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Row converters behind the YUV frame converters, one set for each YuvPath.
#pragma once

#include "frames/yuv_tables.h"
#include "platform/com/types.h"

// Converts `pairs` pixel pairs of two luma rows that share one chroma row (4:2:0) into the
// destination rows d0 and d1.
using I420RowPairFn = void (*)(const TYUVTables& tables, const BYTE* y0, const BYTE* y1,
                               const BYTE* u, const BYTE* v, int pairs, BYTE* d0, BYTE* d1);
// Converts `pairs` groups Y0 U Y1 V of one packed 4:2:2 row into the destination row.
using YUY2RowFn = void (*)(const TYUVTables& tables, const BYTE* src, int pairs, BYTE* dst);

struct YuvRowConverters {
  I420RowPairFn i420RowPair;
  YUY2RowFn yuy2Row;
};

// The table-driven rows; the SIMD rows also use them for the pairs after their last full block.
void i420RowPairScalar(const TYUVTables& tables, const BYTE* y0, const BYTE* y1, const BYTE* u,
                       const BYTE* v, int pairs, BYTE* d0, BYTE* d1);
void yuy2RowScalar(const TYUVTables& tables, const BYTE* src, int pairs, BYTE* dst);

// Each set is defined in the file of its path, which alone is compiled for its instruction set;
// call one only when yuvPathSupported says the processor runs it.
extern const YuvRowConverters kScalarRows;
extern const YuvRowConverters kSsse3Rows;
extern const YuvRowConverters kAvx2Rows;
extern const YuvRowConverters kAvx512VbmiRows;
