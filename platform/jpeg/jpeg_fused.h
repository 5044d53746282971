// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Chroma upsampling and YCbCr -> RGB conversion of decoded JPEG planes in one pass, giving
// exactly the pixels libjpeg gives with its defaults: "fancy" (triangle filter) upsampling
// for 2:1 horizontal and 2:1 horizontal + vertical chroma, and libjpeg's integer colour
// tables (16-bit fixed point, rounded to nearest).
#pragma once

#include <cstddef>
#include <cstdint>

// Instruction set of the fused pass; kBest is chosen once at run time from the processor.
enum class JpegSimd { kBest, kScalar, kAvx2 };

// Three decoded planes of one picture. Luma is width x height; each chroma plane holds
// ceil(width / 2^hShift) x ceil(height / 2^vShift) meaningful samples.
struct YccPlanes {
  const std::uint8_t* plane[3] = {};  // Y, Cb, Cr
  std::size_t stride[3] = {};
  int width = 0;
  int height = 0;
  int hShift = 0;  // 1: 2:1 horizontal chroma
  int vShift = 0;  // 1: 2:1 vertical chroma (only with hShift 1)
};

// Writes output rows [firstRow, endRow) of the picture, three bytes a pixel (B, G, R when
// `bgr`, else R, G, B), row r at out + r * stride. Reads chroma rows around the band, so
// bands of one picture can be converted independently.
void convertYccRows(const YccPlanes& planes, int firstRow, int endRow, bool bgr, std::uint8_t* out,
                    std::ptrdiff_t stride, JpegSimd simd);

// What kBest resolves to on this processor.
JpegSimd bestJpegSimd();
