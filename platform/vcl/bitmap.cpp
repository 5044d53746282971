// TBitmap: pixel memory, sizing, scan lines, Assign and its canvas.
#include "platform/vcl/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

std::int64_t strideOf(std::int64_t width) {
  return (width * 3 + 3) & ~std::int64_t{3};
}

std::unique_ptr<std::uint8_t[]> allocatePixels(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  try {
    return std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    throw Exception("Out of system resources: no memory for a bitmap of " + std::to_string(bytes) +
                    " bytes");
  }
}

}  // namespace

// The canvas of a bitmap: it asks the bitmap for its memory at every call, so it never
// keeps a pointer to memory that a resize has freed.
class BitmapCanvas : public TCanvas {
 public:
  explicit BitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

 protected:
  PixelSurface GetSurface() override { return bitmap_->Surface(); }

 private:
  TBitmap* bitmap_;
};

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(this)) {}

TBitmap::~TBitmap() = default;

PixelSurface TBitmap::Surface() const {
  return PixelSurface{bits_.get(), width_, height_, stride_, PixelLayout::kBgr24, true};
}

void TBitmap::SetSize(int width, int height) {
  // Divided, not multiplied: stride times height overflows 64 bits for the largest sides.
  if (width < 0 || height < 0 || (height > 0 && strideOf(width) > kMaxBytes / height)) {
    throw Exception("Invalid bitmap size " + std::to_string(width) + " x " +
                    std::to_string(height));
  }
  if (width == width_ && height == height_) return;
  const int stride = static_cast<int>(strideOf(width));
  auto bits = allocatePixels(static_cast<std::size_t>(stride) * height);
  PixelSurface fresh{bits.get(), width, height, stride, PixelLayout::kBgr24, true};
  if (bits) std::memset(bits.get(), 0xFF, static_cast<std::size_t>(stride) * height);
  canvas_->Lock();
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
  return const_cast<void*>(static_cast<const TBitmap*>(this)->ScanLine(row));
}

const void* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= height_) {
    throw Exception("Scan line index out of range: " + std::to_string(row) + " of " +
                    std::to_string(height_));
  }
  return Surface().row(row);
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
  const std::size_t bytes = source->BitsSize();
  std::unique_ptr<std::uint8_t[]> bits;
  const bool reuse = bytes == BitsSize();
  if (!reuse) bits = allocatePixels(bytes);
  canvas_->Lock();
  if (!reuse) bits_ = std::move(bits);
  width_ = source->width_;
  height_ = source->height_;
  stride_ = source->stride_;
  if (bytes > 0) std::memcpy(bits_.get(), source->bits_.get(), bytes);
  canvas_->Unlock();
}

void TBitmap::Draw(TCanvas* canvas, int x, int y) {
  DrawPixels(canvas, x, y, Surface());
}

void TBitmap::StretchDraw(TCanvas* canvas, const TRect& rect) {
  StretchDrawPixels(canvas, rect, Surface());
}
