// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage: decoding the newest raw frame into the 24-bit bitmap.
#include <algorithm>
#include <cstring>
#include <limits>

#include "frames/video_image.h"
#include "frames/video_image_slot_reader.h"
#include "frames/yuv_convert.h"

namespace {

constexpr DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
constexpr DWORD kIYUV = MAKEFOURCC('I', 'Y', 'U', 'V');
constexpr DWORD kYV12 = MAKEFOURCC('Y', 'V', '1', '2');
constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kYUNV = MAKEFOURCC('Y', 'U', 'N', 'V');
constexpr DWORD kYUYV = MAKEFOURCC('Y', 'U', 'Y', 'V');
constexpr DWORD kMJPG = MAKEFOURCC('M', 'J', 'P', 'G');

// Whether Count is the expected size. The product is formed in 64 bits: a size that does not
// fit in 32 bits (an absurd stream size) never matches, instead of overflowing.
bool hasSize(std::int32_t count, std::int64_t expected) {
  return count == expected;
}

// The code text of the mark: "RGB" for uncompressed frames, otherwise the four bytes of the
// code in memory order, each as one 8-bit character (Latin-1); a zero byte is a character too.
String codeText(DWORD fourCC) {
  if (fourCC == 0) return u"RGB";
  String text;
  for (int i = 0; i < 4; ++i)
    text.push_back(static_cast<char16_t>((fourCC >> (8 * i)) & 0xFF));
  return text;
}

}  // namespace

void TVideoImage::GetBitmap(TBitmap* BMP) {
  EnsureUnpacked();
  BMP->Assign(fBitmap.get());
}

void TVideoImage::EnsureUnpacked() {
  if (fImageUnpacked.load(std::memory_order_acquire)) return;
  SlotReader reader(*this);
  const int slot = reader.slot();
  // The frame fBitmap already shows is not decoded again, even when a newer frame (in another
  // slot) cleared the flag meanwhile: that one is shown by its own frame message.
  if (bitmapSequence_ != 0 && bitmapSequence_ == slotSequence_[slot]) return;
  if (fImagePtr[slot] && !isCurrentFormat(slotFormat_[slot])) {
    // Captured before a size or format switch, or by an earlier capture: decoding it under the
    // current format would give the mark or a garbled picture where the camera sent a good
    // one. It is dropped instead, the bitmap left as it is, and counted once; a frame of an
    // earlier capture is not counted, since the count starts anew with each capture.
    if (droppedSequence_ != slotSequence_[slot]) {
      droppedSequence_ = slotSequence_[slot];
      if (slotSequence_[slot] > startSequence_) fSkipCnt.fetch_add(1, std::memory_order_relaxed);
    }
    frameDecoded_ = false;
    return;
  }
  const std::int32_t valid = slotFormat_[slot].dataLength;
  UnpackFrame(fImagePtrSize[slot], fImagePtr[slot].get(), valid > 0 ? valid : fImagePtrSize[slot]);
  frameCaptureTime_ = slotFormat_[slot].captureTime;
  if (fImageUnpacked.load(std::memory_order_relaxed)) bitmapSequence_ = slotSequence_[slot];
}

bool TVideoImage::isCurrentFormat(const SampleFormatTag& format) const {
  return !format.known() ||
         (format.width == fWidth && format.height == fHeight && format.compression == fFourCC);
}

void TVideoImage::UnpackFrame(std::int32_t Count, const BYTE* Buffer) {
  UnpackFrame(Count, Buffer, Count);
}

void TVideoImage::UnpackFrame(std::int32_t Count, const BYTE* Buffer, std::int32_t Valid) {
  frameDecoded_ = false;
  if (!Buffer) return;
  try {
    bool failed = false;
    const std::int64_t pixels = std::int64_t{fWidth} * fHeight;
    // The converters write fBitmap's rows; it is sized to the stream whenever the stream is
    // read, and a bitmap of another size is never written past its end.
    const bool bitmapFits = fBitmap->Width() == fWidth && fBitmap->Height() == fHeight;
    switch (fFourCC) {
      case 0:
        if (bitmapFits && hasSize(Count, pixels * 3)) {
          fBitmap->PrepareOverwrite();
          const std::size_t row = static_cast<std::size_t>(fWidth) * 3;
          if (static_cast<std::size_t>(fBitmap->BytesPerScanLine()) == row) {
            // Unpadded rows: one block, the frame's first row at the bottom of the picture.
            if (Count > 0) std::memcpy(fBitmap->ScanLine(fHeight - 1), Buffer, Count);
          } else {
            // Padded rows: a block copy would shear the picture, so copy row by row.
            for (int k = 0; k < fHeight; ++k)
              std::memcpy(fBitmap->ScanLine(fHeight - 1 - k), Buffer + k * row, row);
          }
        } else {
          failed = true;
        }
        break;
      case kI420:
      case kIYUV:
      case kYV12:
        if (bitmapFits && hasSize(Count, pixels * 3 / 2))
          UnpackI420(Buffer);
        else
          failed = true;
        break;
      case kYUY2:
      case kYUNV:
      case kYUYV:
        if (bitmapFits && hasSize(Count, pixels * 2))
          UnpackYUY2(Buffer);
        else
          failed = true;
        break;
      case kMJPG:
        try {
          // The frame's own bytes: what follows them in the buffer is not part of it.
          const std::int32_t length = std::clamp(Valid, 0, Count);
          MemStream->Clear();
          MemStream->SetSize(length);
          MemStream->SetPosition(0);
          MemStream->Write(Buffer, length);
          MemStream->SetPosition(0);
          // A picture of the bitmap's size is decoded straight into its rows, which keep the
          // old picture if the decode fails part way; any other size is drawn at its own size
          // from the top-left corner, leaving old pixels around it.
          if (!JPG->LoadFromStreamInto(MemStream.get(), fBitmap.get()))
            fBitmap->Canvas()->Draw(0, 0, JPG.get());
        } catch (...) {
          failed = true;  // corrupt or truncated data is marked, not reported
        }
        break;
      default:
        failed = true;
    }
    if (failed) MarkUnknown(Count);
    frameDecoded_ = !failed;
    ++decodeCount_;
    fImageUnpacked.store(true, std::memory_order_release);
  } catch (...) {
    // Any other failure leaves the flag false, so the next request tries again.
  }
}

void TVideoImage::MarkUnknown(std::int32_t Count) {
  TCanvas* canvas = fBitmap->Canvas();
  canvas->TextOut(0, 0, u"Unknown compression");
  const int h = canvas->TextHeight(u"X");
  canvas->TextOut(
      0, h, u"DataSize: " + fromUtf8(std::to_string(Count)) + u"  FourCC: " + codeText(fFourCC));
}

void TVideoImage::PrepareYUY2Tables() {
  ::PrepareYUY2Tables(tables_);
}

void TVideoImage::UnpackI420(const BYTE* Data) {
  PrepareYUY2Tables();
  const int w = fBitmap->Width();
  const int h = fBitmap->Height();
  if (w <= 0 || h <= 0) return;
  // Whole pairs of columns and rows write every pixel. Otherwise the pixels the conversion
  // leaves keep the old picture: the writable ScanLine below copies it when it is shared.
  if (w % 2 == 0 && h % 2 == 0) fBitmap->PrepareOverwrite();
  // Rows lie bottom-up: the row below the top one is one scan line lower in memory.
  unpackI420Frame(tables_, Data, w, h, fFourCC == kYV12, static_cast<BYTE*>(fBitmap->ScanLine(0)),
                  -static_cast<std::ptrdiff_t>(fBitmap->BytesPerScanLine()));
}

void TVideoImage::UnpackYUY2(const BYTE* Data) {
  PrepareYUY2Tables();
  const int w = fBitmap->Width();
  const int h = fBitmap->Height();
  if (w <= 0 || h <= 0) return;
  // Whole pixel pairs write every pixel; an odd width leaves the last column, as above.
  if (w % 2 == 0) fBitmap->PrepareOverwrite();
  unpackYUY2Frame(tables_, Data, w, h, static_cast<BYTE*>(fBitmap->ScanLine(0)),
                  -static_cast<std::ptrdiff_t>(fBitmap->BytesPerScanLine()));
}
