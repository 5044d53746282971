// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The one libjpeg wrapper: a reusable decoder, whole-picture decoding and encoding.
//
// One error idiom throughout: a call that fails returns false and, when `error` is not null,
// puts the reason in *error: libjpeg's own message ("Premature end of JPEG file"), or ours for
// a limit set here. libjpeg never writes to stderr and never ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jpeg/jpeg_fused.h"

// Byte order of the three bytes of a decoded pixel.
enum class JpegPixelOrder { kRgb, kBgr };

// What libjpeg's warnings about damaged data (corrupt or missing parts of the picture) do.
enum class JpegDamage {
  kFail,    // the decode fails; warnings about harmless header oddities still pass
  kIgnore,  // libjpeg fills in what is missing and the decode succeeds
};

// How a picture's pixels are made.
enum class JpegPath {
  // libjpeg's own upsampling and colour conversion, row by row.
  kLibjpeg,
  // libjpeg's raw planes, then our fused upsampling and colour pass: baseline 8-bit YCbCr
  // pictures with 4:2:0, 4:2:2 or 4:4:4 chroma; anything else takes kLibjpeg.
  kFused,
  // kFused, with the restart intervals of a picture whose interval is whole MCU rows decoded
  // on the worker threads, and the fused pass split over them too. A picture that does not
  // split, or is no larger than JpegDecoderOptions::threadedPixelsAbove, takes kLibjpeg.
  kFusedThreads,
};

struct JpegDecoderOptions {
  JpegDamage damage = JpegDamage::kFail;
  // Cap on libjpeg's own working memory in bytes (bounds progressive pictures, which keep all
  // their coefficients); 0 leaves libjpeg's default.
  long memoryLimit = 0;
  // The fastest path a picture may take; every path gives the same pixels.
  JpegPath path = JpegPath::kFusedThreads;
  // kFusedThreads splits only pictures of more pixels than this. Up to 1920 x 1080 one
  // thread decodes a frame well within a frame interval, and libjpeg's own path on it costs
  // the least processor time (the fused pass alone is no cheaper, and the workers add their
  // hand-overs); beyond it, a 4K frame takes longer than a frame interval on one core.
  long threadedPixelsAbove = 1920L * 1080;
  JpegSimd simd = JpegSimd::kBest;
};

// One libjpeg decompressor, reused from picture to picture. A picture is decoded in two
// steps, so that its size can be checked before any pixel memory is found for it: readHeader,
// then readPixels. A failed step, or a readHeader whose picture is not read, leaves the
// decoder ready for the next picture.
//
// Thread-bound: one thread at a time.
class JpegDecoder {
 public:
  // Null when libjpeg cannot make a decompressor (out of memory).
  static std::unique_ptr<JpegDecoder> create(const JpegDecoderOptions& options, std::string* error);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Reads the header of the `size` bytes at `data`, which must stay valid until readPixels
  // has returned, and gives the picture's size.
  bool readHeader(const std::uint8_t* data, std::size_t size, int* width, int* height,
                  std::string* error);
  // Decodes the picture whose header was read last: its top row at `pixels`, each next row
  // `stride` bytes on (negative for a bottom-up bitmap), three bytes a pixel. Colour spaces
  // that do not convert to three components (CMYK) fail.
  bool readPixels(JpegPixelOrder order, std::uint8_t* pixels, std::ptrdiff_t stride,
                  std::string* error);
  // The path the last successful readPixels took (kFusedThreads only when strips were
  // decoded on the workers).
  JpegPath lastPath() const;

 private:
  struct State;
  explicit JpegDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Decodes a whole JPEG into top-down pixels in `pixels` (resized to width * height * 3).
// Pictures of more than `maxPixels` pixels are refused before any pixel memory is allocated.
bool decodeJpeg(const std::uint8_t* data, std::size_t size, std::size_t maxPixels,
                JpegPixelOrder order, JpegDamage damage, int* width, int* height,
                std::vector<std::uint8_t>* pixels, std::string* error);

// Encodes a top-down R, G, B picture as a baseline JPEG (4:2:0) into `out` (replaced), with
// a restart marker after every `restartRows` MCU rows when that is not 0.
bool encodeJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                std::vector<std::uint8_t>* out, std::string* error, int restartRows = 0);
