// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Row operations behind the frame repacks, one set for each RepackPath.
#pragma once

#include <cstddef>

#include "platform/com/types.h"

// Splits `pairs` byte pairs: the first byte of each to `first`, the second to `second`.
using SplitPairsFn = void (*)(const BYTE* src, BYTE* first, BYTE* second, std::size_t pairs);
// Exchanges the two bytes of each of `pairs` byte pairs (U Y0 V Y1 -> Y0 U Y1 V).
using SwapPairsFn = void (*)(const BYTE* src, BYTE* dst, std::size_t pairs);
// Exchanges the second and fourth byte of each of `groups` four-byte groups
// (Y0 V Y1 U -> Y0 U Y1 V).
using SwapChromaFn = void (*)(const BYTE* src, BYTE* dst, std::size_t groups);

struct RepackRows {
  SplitPairsFn splitPairs;
  SwapPairsFn swapPairs;
  SwapChromaFn swapChroma;
};

// The plain rows; the SIMD rows use them for the bytes after their last full block.
void splitPairsScalar(const BYTE* src, BYTE* first, BYTE* second, std::size_t pairs);
void swapPairsScalar(const BYTE* src, BYTE* dst, std::size_t pairs);
void swapChromaScalar(const BYTE* src, BYTE* dst, std::size_t groups);

// Each set is defined in the file of its path, which alone is compiled for its instruction set;
// use one only when repackPathSupported says the processor runs it.
extern const RepackRows kScalarRepackRows;
extern const RepackRows kSse2RepackRows;
extern const RepackRows kSsse3RepackRows;
extern const RepackRows kAvx2RepackRows;
