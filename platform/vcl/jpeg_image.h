// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TJPEGImage: a JPEG picture decoded by libjpeg into 24-bit pixels, drawn on a canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/export.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/memory_stream.h"

class JpegDecoder;
class TBitmap;

// Decodes at full size into 24-bit colour with libjpeg's most accurate settings (accurate
// integer DCT, smooth chroma upsampling). One decompressor and one pixel buffer serve
// every picture the object loads, so frames of one size cost no allocation.
//
// Bad data raises an Exception from LoadFromStream and leaves the image empty: data that is
// not a JPEG, corrupt or truncated data (libjpeg's warnings about damaged data count as
// errors), colour spaces that do not convert to RGB (CMYK), precisions other than 8 bits,
// and pictures wider or higher than kMaxDimension or with more than PixelLimit() pixels,
// which are refused after the header is read and before any pixel memory is allocated.
// libjpeg's own working memory is capped at kDecoderMemoryLimit (this bounds progressive
// pictures, which keep all their coefficients).
//
// Thread-bound.
class TARNELO_EXPORT TJPEGImage : public TGraphic {
 public:
  static constexpr int kMaxDimension = 16384;
  static constexpr std::int64_t kDefaultPixelLimit = std::int64_t{8192} * 8192;
  static constexpr long kDecoderMemoryLimit = 256L << 20;

  TJPEGImage();
  ~TJPEGImage() override;

  // Decodes the JPEG data from the stream's position to its end; the position moves to
  // the end.
  void LoadFromStream(TMemoryStream* stream);
  // Loads as LoadFromStream does, except that a picture of `bitmap`'s size is decoded
  // straight into the bitmap's rows (through TBitmap::Overwrite: a decode that fails part
  // way leaves the bitmap's pixels as they were) and this image is left empty; returns true
  // then. A picture of any other size is loaded into this image, to be drawn, and false
  // returned.
  bool LoadFromStreamInto(TMemoryStream* stream, TBitmap* bitmap);

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  std::int64_t PixelLimit() const { return pixelLimit_; }
  // Lowers (or raises, up to kMaxDimension squared) the largest accepted picture.
  void SetPixelLimit(std::int64_t pixels);

 protected:
  // Copies the picture at its own size, clipped to the canvas; no scaling.
  void Draw(TCanvas* canvas, int x, int y) override;
  void StretchDraw(TCanvas* canvas, const TRect& rect) override;

 private:
  PixelSurface pixelSurface() const;
  // Reads the picture's header from the stream and checks its size against the limits.
  void readHeader(TMemoryStream* stream, int* width, int* height);
  // Decodes the picture whose header was read into this image's own pixels.
  void decodeOwnPixels(int width, int height);
  // Decodes the picture whose header was read: its top row at `top`, `stride` bytes a row.
  void readPixels(std::uint8_t* top, std::ptrdiff_t stride);

  std::unique_ptr<JpegDecoder> decoder_;
  std::unique_ptr<std::uint8_t[]> pixels_;  // top-down rows of Width*3 bytes
  std::size_t capacity_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::int64_t pixelLimit_ = kDefaultPixelLimit;
};
