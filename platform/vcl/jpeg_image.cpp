// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TJPEGImage over the libjpeg wrapper: a failed decode becomes an Exception with libjpeg's
// message, and the image is left empty.
#include "platform/vcl/jpeg_image.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/jpeg/jpeg_codec.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/pixel_surface.h"

namespace {

// Turns JPEG bytes from a memory stream into 24-bit pixels and hands them to a canvas. Each load
// takes two steps on one decoder: readHeader consumes the stream and checks the size, then
// readPixels decodes that picture into the image's own buffer or straight into a bitmap's rows.
// The stored width and height are zeroed before the header is parsed and set again only after a
// complete decode into the own buffer, so after a failed decode there is nothing to draw.
[[noreturn]] void raiseJpegError(const std::string& message) {
  throw Exception("JPEG error: " + message);
}

}  // namespace

TJPEGImage::TJPEGImage() {
  std::string error;
  decoder_ = JpegDecoder::create({JpegDamage::kFail, kDecoderMemoryLimit}, &error);
  if (!decoder_) raiseJpegError(error);
}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetPixelLimit(std::int64_t pixels) {
  // A limit of 0 or less becomes 1; the ceiling is 16384 x 16384 = 268435456 pixels.
  pixelLimit_ = std::clamp<std::int64_t>(pixels, 1, std::int64_t{kMaxDimension} * kMaxDimension);
}

void TJPEGImage::LoadFromStream(TMemoryStream* stream) {
  int width = 0, height = 0;
  readHeader(stream, &width, &height);
  decodeOwnPixels(width, height);
}

bool TJPEGImage::LoadFromStreamInto(TMemoryStream* stream, TBitmap* bitmap) {
  int width = 0, height = 0;
  readHeader(stream, &width, &height);
  if (width != bitmap->Width() || height != bitmap->Height()) {
    decodeOwnPixels(width, height);
    return false;
  }
  // Bottom-up rows: the row below the top one is one scan line lower in memory.
  bitmap->Overwrite([this](const PixelSurface& rows) { readPixels(rows.row(0), -rows.stride); });
  // The size fields are still 0 from readHeader, which leaves this image empty.
  return true;
}

void TJPEGImage::readHeader(TMemoryStream* stream, int* width, int* height) {
  if (stream == nullptr) throw Exception("JPEG error: no stream");
  width_ = height_ = 0;
  // The position may lie past the end: at 150 in a stream of 100 bytes, start becomes 100 and the
  // size 0, not negative.
  const std::int64_t start = std::min(stream->Position(), stream->Size());
  const auto* data = static_cast<const std::uint8_t*>(stream->Memory());
  const auto size = static_cast<std::size_t>(stream->Size() - start);
  stream->SetPosition(stream->Size());
  std::string error;
  if (!decoder_->readHeader(data == nullptr ? nullptr : data + start, size, width, height, &error))
    raiseJpegError(error);
  // The product is taken in 64 bits. Under the default limit of 67108864 pixels, 16384 x 4096 just
  // passes and 16384 x 4097 is refused.
  if (*width > kMaxDimension || *height > kMaxDimension ||
      std::int64_t{*width} * *height > pixelLimit_) {
    throw Exception("JPEG image is too large: " + std::to_string(*width) + " x " +
                    std::to_string(*height) + " (at most " + std::to_string(kMaxDimension) +
                    " per side and " + std::to_string(pixelLimit_) + " pixels)");
  }
}

void TJPEGImage::decodeOwnPixels(int width, int height) {
  const std::size_t stride = std::size_t(width) * 3;
  const std::size_t bytes = stride * std::size_t(height);
  if (bytes > capacity_) {
    try {
      pixels_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
      capacity_ = bytes;
    } catch (const std::bad_alloc&) {
      // The old buffer goes too, so that capacity_ keeps matching pixels_ and the next load
      // allocates afresh.
      pixels_.reset();
      capacity_ = 0;
      throw Exception("JPEG error: out of memory for " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
    }
  }
  readPixels(pixels_.get(), static_cast<std::ptrdiff_t>(stride));
  width_ = width;
  height_ = height;
}

void TJPEGImage::readPixels(std::uint8_t* top, std::ptrdiff_t stride) {
  std::string error;
  if (!decoder_->readPixels(JpegPixelOrder::kBgr, top, stride, &error)) raiseJpegError(error);
}

void TJPEGImage::Draw(TCanvas* canvas, int x, int y) {
  if (Empty()) return;
  // No owner is passed, since the next load may overwrite this buffer and the canvas must not keep
  // its pixels for later.
  DrawPixels(canvas, x, y, pixelSurface());
}

void TJPEGImage::StretchDraw(TCanvas* canvas, const TRect& rect) {
  if (Empty()) return;
  StretchDrawPixels(canvas, rect, pixelSurface());
}

PixelSurface TJPEGImage::pixelSurface() const {
  return PixelSurface{pixels_.get(),       width_, height_, std::ptrdiff_t{width_} * 3,
                      PixelLayout::kBgr24, false};
}
