// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TBitmap: a 24-bit device-independent bitmap (blue, green, red; rows padded to four
// bytes; stored bottom-up) with a canvas, and saving as a Windows bitmap file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/export.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/graphics.h"

// Pixel formats by their platform names. The memory is always 24 bits per pixel:
// pf24bit and pfDevice (the display's format, 24-bit here) are accepted and read back as
// pf24bit; setting any other format raises an Exception and changes nothing.
enum TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// Assign shares the source's pixels instead of copying them; each bitmap (and a paint box that
// keeps a drawn picture) goes on seeing them unchanged: the first write to pixels that are
// shared gives the writer memory of its own from a pool, with a copy of the old pixels (copy on
// write). A pointer from ScanLine or Bits is valid until the bitmap is next resized or assigned.
//
// Thread-bound: one thread uses the bitmap at a time. Resizing and Assign take the
// canvas's lock, so they wait for a drawing that another thread does under that lock.
class TARNELO_EXPORT TBitmap : public TGraphic {
 public:
  // The largest picture: its pixel memory and the file header must fit a bitmap file's
  // 32-bit sizes.
  static constexpr std::int64_t kMaxBytes = 0x7FFFFFFF - 54;

  TBitmap();
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Size changes keep the pixels of the part that stays, measured from the top-left
  // corner; new pixels are white. A negative or too large size raises an Exception and
  // changes nothing.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return pf24bit; }
  void SetPixelFormat(TPixelFormat format);

  // Row `row` of the picture, 0 being the top row. Rows lie bottom-up in memory, so
  // ScanLine(Height()-1) is the lowest address, the start of the pixel memory. A row
  // outside the picture raises an Exception. The writable forms make the pixels the bitmap's
  // own first.
  void* ScanLine(int row);
  const void* ScanLine(int row) const;
  // Bytes per row in memory: Width * 3 rounded up to a multiple of four.
  int BytesPerScanLine() const { return stride_; }
  // The whole pixel memory (BitsSize bytes, bottom row first) for block copies; null for an
  // empty bitmap.
  void* Bits();
  const void* Bits() const { return bits_.get(); }
  // For a writer that is about to write every pixel: when the pixels are shared, the bitmap
  // takes memory of its own without copying them (the bytes that pad each row are kept).
  void PrepareOverwrite();
  // For a writer of every pixel that may fail part way: `write(surface)` fills fresh memory
  // (the surface of this bitmap's size, its row padding that of the old pixels), which the
  // bitmap takes only when `write` returns. When `write` throws, the bitmap keeps its old
  // pixels untouched and the exception goes on.
  template <class Write>
  void Overwrite(Write&& write) {
    std::shared_ptr<std::uint8_t[]> bits = FreshPixels(false);
    write(PixelSurface{bits.get(), width_, height_, stride_, PixelLayout::kBgr24, true});
    TakePixels(std::move(bits));
  }
  // Whether another bitmap or a paint box holds these pixels too.
  bool SharesPixels() const { return bits_ && bits_.use_count() > 1; }
  std::size_t BitsSize() const { return static_cast<std::size_t>(stride_) * height_; }

  // The canvas that draws on this bitmap; owned by the bitmap, valid as long as it.
  TCanvas* Canvas() { return canvas_.get(); }

  // Makes this bitmap a copy of `source`: size, pixel format and pixels, the pixels shared
  // until either bitmap writes them. A null source makes it empty.
  void Assign(const TBitmap* source);

  // Saves as a Windows bitmap file (file header, 40-byte info header, 24 bits per pixel,
  // bottom-up, padded rows), replacing `fileName` whole: the file is written under a
  // temporary name in the same folder, then renamed over the old one. On failure the old
  // file stays as it was, the temporary file is removed and an Exception carries the file
  // name and the system's message. An empty bitmap saves as the two headers alone, with
  // width 0 and height 0.
  void SaveToFile(const String& fileName) const;

 protected:
  void Draw(TCanvas* canvas, int x, int y) override;
  void StretchDraw(TCanvas* canvas, const TRect& rect) override;

 private:
  friend class BitmapCanvas;
  // For reading.
  PixelSurface Surface() const;
  // For writing: the pixels made the bitmap's own first.
  PixelSurface WritableSurface();
  // Gives the bitmap pixel memory of its own; `keep` copies the old pixels into it.
  void Unshare(bool keep);
  // Memory for this bitmap's pixels from the pool: a copy of the old pixels when `keep` is
  // set, otherwise only the bytes that pad each row are copied.
  std::shared_ptr<std::uint8_t[]> FreshPixels(bool keep) const;
  // Replaces the pixel memory with `bits` (of this bitmap's size).
  void TakePixels(std::shared_ptr<std::uint8_t[]> bits);

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::shared_ptr<std::uint8_t[]> bits_;
  std::unique_ptr<TCanvas> canvas_;
};
