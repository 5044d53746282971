// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TBitmap: pixel memory shared on Assign and copied on the first write, sizing, scan lines and
// its canvas.
#include "platform/vcl/bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/vcl/pixel_pool.h"

namespace {

// Keeps a bitmap's pixels in one reference-counted block that several bitmaps, or a canvas keeping
// a drawn picture, may hold at once. Reading goes through Surface and leaves the block shared;
// writing goes through Unshare, which first gives this bitmap a block of its own. Resizing and
// Assign replace the block and its measures together under the canvas's lock, so a drawing that
// holds the lock sees them agree.
std::int64_t strideOf(std::int64_t width) {
  // Width 5 gives 15 + 3 = 18, which the mask lowers to 16; width 4 gives 15, lowered to 12.
  return (width * 3 + 3) & ~std::int64_t{3};
}

}  // namespace

// The canvas of a bitmap: it asks the bitmap for its memory at every call, so it never
// keeps a pointer to memory that a resize has freed.
class BitmapCanvas : public TCanvas {
 public:
  explicit BitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

 protected:
  PixelSurface GetSurface() override { return bitmap_->WritableSurface(); }
  PixelSurface GetSourceSurface() override { return bitmap_->Surface(); }
  // Whoever keeps this pointer raises the use count, so the bitmap's next write moves to a new
  // block.
  std::shared_ptr<const void> SourceOwner() override { return bitmap_->bits_; }

 private:
  TBitmap* bitmap_;
};

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(this)) {}

TBitmap::~TBitmap() = default;

PixelSurface TBitmap::Surface() const {
  return PixelSurface{bits_.get(), width_, height_, stride_, PixelLayout::kBgr24, true};
}

PixelSurface TBitmap::WritableSurface() {
  Unshare(true);
  return PixelSurface{bits_.get(), width_, height_, stride_, PixelLayout::kBgr24, true};
}

void TBitmap::Unshare(bool keep) {
  if (!SharesPixels()) return;
  TakePixels(FreshPixels(keep));
}

std::shared_ptr<std::uint8_t[]> TBitmap::FreshPixels(bool keep) const {
  const std::size_t bytes = BitsSize();
  std::shared_ptr<std::uint8_t[]> bits = takePixelBlock(bytes);
  if (!bits_) return bits;
  if (keep) {
    std::memcpy(bits.get(), bits_.get(), bytes);
  } else if (const int row = width_ * 3; row < stride_) {
    // SaveToFile writes whole rows, and a writer that fills only the pixels would leave the
    // padding unset, so it is carried over. With width 5 that is byte 15 of each 16-byte row.
    for (int y = 0; y < height_; ++y) {
      const std::size_t pad = static_cast<std::size_t>(y) * stride_ + row;
      std::memcpy(bits.get() + pad, bits_.get() + pad, stride_ - row);
    }
  }
  return bits;
}

void TBitmap::TakePixels(std::shared_ptr<std::uint8_t[]> bits) {
  // Also runs inside drawing calls that already hold this lock, by way of WritableSurface; the
  // mutex is recursive.
  canvas_->Lock();
  bits_ = std::move(bits);
  canvas_->Unlock();
}

void TBitmap::PrepareOverwrite() {
  Unshare(false);
}

void* TBitmap::Bits() {
  Unshare(true);
  return bits_.get();
}

void TBitmap::SetSize(int width, int height) {
  // Divided, not multiplied: stride times height overflows 64 bits for the largest sides.
  if (width < 0 || height < 0 || (height > 0 && strideOf(width) > kMaxBytes / height)) {
    throw Exception("Invalid bitmap size " + std::to_string(width) + " x " +
                    std::to_string(height));
  }
  if (width == width_ && height == height_) return;
  const int stride = static_cast<int>(strideOf(width));
  // Taken before any member changes, so an exception here leaves the bitmap as it was.
  auto bits = takePixelBlock(static_cast<std::size_t>(stride) * height);
  PixelSurface fresh{bits.get(), width, height, stride, PixelLayout::kBgr24, true};
  if (bits) std::memset(bits.get(), 0xFF, static_cast<std::size_t>(stride) * height);
  canvas_->Lock();
  // Surface() describes the old block through the members, so this copy must come before they
  // change.
  copyPixels(fresh, 0, 0, Surface());
  bits_ = std::move(bits);
  width_ = width;
  height_ = height;
  stride_ = stride;
  canvas_->Unlock();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format != pf24bit && format != pfDevice) {
    throw Exception("Unsupported pixel format " + std::to_string(static_cast<int>(format)) +
                    ": bitmaps have 24 bits per pixel");
  }
}

void* TBitmap::ScanLine(int row) {
  const void* line = static_cast<const TBitmap*>(this)->ScanLine(row);  // checks the row first
  if (!SharesPixels()) return const_cast<void*>(line);
  // `line` points into the shared block, so the address is worked out again after the switch.
  Unshare(true);
  return const_cast<void*>(static_cast<const TBitmap*>(this)->ScanLine(row));
}

const void* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= height_) {
    throw Exception("Scan line index out of range: " + std::to_string(row) + " of " +
                    std::to_string(height_));
  }
  // With height 3 and stride 16, row 0 starts at byte 32 and row 2 at byte 0.
  return bits_.get() + static_cast<std::ptrdiff_t>(height_ - 1 - row) * stride_;
}

void TBitmap::Assign(const TBitmap* source) {
  if (source == this) return;
  if (source == nullptr) {
    canvas_->Lock();
    bits_.reset();
    width_ = height_ = stride_ = 0;
    canvas_->Unlock();
    return;
  }
  canvas_->Lock();
  bits_ = source->bits_;
  width_ = source->width_;
  height_ = source->height_;
  stride_ = source->stride_;
  canvas_->Unlock();
}

void TBitmap::Draw(TCanvas* canvas, int x, int y) {
  DrawPixels(canvas, x, y, Surface(), bits_);
}

void TBitmap::StretchDraw(TCanvas* canvas, const TRect& rect) {
  StretchDrawPixels(canvas, rect, Surface(), bits_);
}
