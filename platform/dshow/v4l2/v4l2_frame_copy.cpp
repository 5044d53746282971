// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Frame copies: padding removed, RGB24 turned into bottom-up blue, green, red, NV12, NV21,
// UYVY, YVYU and GREY repacked.
#include "platform/dshow/v4l2/v4l2_frame_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/video_format.h"

namespace {

// Empty for the layouts that this file copies itself. Callers that dereference the result
// unchecked do so only under the five cases listed here.
std::optional<RepackFormat> repackOf(V4l2Layout layout) {
  switch (layout) {
    case V4l2Layout::kNv12:
      return RepackFormat::kNv12;
    case V4l2Layout::kNv21:
      return RepackFormat::kNv21;
    case V4l2Layout::kUyvy:
      return RepackFormat::kUyvy;
    case V4l2Layout::kYvyu:
      return RepackFormat::kYvyu;
    case V4l2Layout::kGrey:
      return RepackFormat::kGrey;
    default:
      return std::nullopt;
  }
}

// For planar frames this is the luma row; a chroma row is half of it. Compressed and other formats
// have no rows and give 0.
std::size_t rowBytes(const V4l2FrameLayout& l) {
  if (const auto repack = repackOf(l.layout)) return repackRowBytes(*repack, l.width);
  switch (l.layout) {
    case V4l2Layout::kPacked422:
      return std::size_t(l.width) * 2;
    case V4l2Layout::kPlanar420:
      return l.width;
    case V4l2Layout::kRgb:
    case V4l2Layout::kBgr:
      return std::size_t(l.width) * 3;
    default:
      return 0;
  }
}

// A bytesPerLine of 0, or one shorter than a row, counts as unpadded: YUYV 640 wide then has a
// stride of 1280. Rows therefore never overlap in the source.
std::size_t strideOf(const V4l2FrameLayout& l) {
  return std::max<std::size_t>(l.bytesPerLine, rowBytes(l));
}

// Copies `rows` rows of `rowBytes` from a source `srcStride` apart to a packed destination.
void copyRows(const BYTE* src, std::size_t srcStride, BYTE* dst, std::size_t rowBytes,
              std::size_t rows) {
  if (srcStride == rowBytes) {
    std::memcpy(dst, src, rowBytes * rows);
    return;
  }
  // The last row is read without its padding, which requiredFrameBytes relies on when it leaves
  // that padding out.
  for (std::size_t y = 0; y < rows; ++y)
    std::memcpy(dst + y * rowBytes, src + y * srcStride, rowBytes);
}

// The sample's size; the sides are at most kMaxFrameSide, so no product overflows.
std::size_t unboundedSampleBytes(const V4l2FrameLayout& l) {
  const std::size_t w = l.width;
  const std::size_t h = l.height;
  switch (l.layout) {
    case V4l2Layout::kPacked422:
      return w * h * 2;
    case V4l2Layout::kPlanar420:
      return w * h * 3 / 2;
    case V4l2Layout::kRgb:
    case V4l2Layout::kBgr:
      return std::size_t(rgb24Stride(LONG(w))) * h;
    case V4l2Layout::kNv12:
    case V4l2Layout::kNv21:
    case V4l2Layout::kUyvy:
    case V4l2Layout::kYvyu:
    case V4l2Layout::kGrey:
      return repackedBytes(*repackOf(l.layout), w, h);
    // The length of a compressed frame is known only once it arrives, so copyV4l2Frame handles
    // this layout before it asks for a sample size.
    case V4l2Layout::kCompressed:
      return 0;
    case V4l2Layout::kOther:
      return l.sizeImage;
  }
  return 0;
}

}  // namespace

// The sides are tested first, and && stops at the first failure, so unboundedSampleBytes
// multiplies only sides that are within the limit.
bool frameLayoutInBounds(const V4l2FrameLayout& l) {
  return l.width <= kMaxFrameSide && l.height <= kMaxFrameSide &&
         l.bytesPerLine <= kMaxFrameBytes && l.sizeImage <= kMaxFrameBytes &&
         unboundedSampleBytes(l) <= kMaxFrameBytes;
}

std::size_t requiredFrameBytes(const V4l2FrameLayout& l) {
  // No frame reaches SIZE_MAX bytes, so copyV4l2Frame turns down such a layout through its length
  // check as well.
  if (!frameLayoutInBounds(l)) return SIZE_MAX;
  const std::size_t h = l.height;
  // Without this, h - 1 would wrap around for a height of 0.
  if (h == 0 || l.width == 0) return 1;
  switch (l.layout) {
    case V4l2Layout::kPacked422:
    case V4l2Layout::kRgb:
    case V4l2Layout::kBgr:
      // The last row may come without padding. YUYV at 640 x 480 with a stride of 1344 needs 1344
      // * 479 + 1280 = 645056 bytes, not 645120.
      return strideOf(l) * (h - 1) + rowBytes(l);
    case V4l2Layout::kPlanar420: {
      const std::size_t stride = strideOf(l);
      const std::size_t chroma = (stride / 2) * (h / 2);
      // Only the last chroma row may lack its padding. At 640 x 480 with a stride of 704, luma
      // takes 337920 bytes and each chroma plane 84480; less the 32 bytes of padding, that makes
      // 506848.
      return stride * h + 2 * chroma - (stride / 2 - l.width / 2);
    }
    case V4l2Layout::kNv12:
    case V4l2Layout::kNv21:
    case V4l2Layout::kUyvy:
    case V4l2Layout::kYvyu:
    case V4l2Layout::kGrey:
      return repackSourceBytes(*repackOf(l.layout), l.width, h, strideOf(l));
    case V4l2Layout::kCompressed:
      return 1;
    case V4l2Layout::kOther:
      return std::max<std::size_t>(l.sizeImage, 1);
  }
  return 1;
}

// 0 means either that the layout is out of bounds or that the size is not fixed, as for compressed
// frames.
std::size_t sampleBytes(const V4l2FrameLayout& l) {
  return frameLayoutInBounds(l) ? unboundedSampleBytes(l) : 0;
}

// Returns the number of bytes the sample now holds, or 0 when the frame was not copied. The length
// check comes before any copying because the row copies below do not look at `used` again.
std::size_t copyV4l2Frame(const V4l2FrameLayout& l, const BYTE* frame, std::size_t used,
                          BYTE* sample, std::size_t capacity) {
  if (!frame || !sample || !frameLayoutInBounds(l) || used < requiredFrameBytes(l)) return 0;
  const std::size_t w = l.width;
  const std::size_t h = l.height;
  const std::size_t stride = strideOf(l);

  switch (l.layout) {
    case V4l2Layout::kCompressed: {
      // A frame padded beyond the sample keeps its first bytes: the picture ends before the
      // padding, and one that does not fit is marked by the decoder instead of vanishing.
      const std::size_t n = std::min(used, capacity);
      std::memcpy(sample, frame, n);
      return n;
    }
    case V4l2Layout::kOther: {
      // Without a sizeImage, the number of bytes received counts. Unlike a compressed frame, one
      // that does not fit is refused whole.
      const std::size_t n = l.sizeImage ? l.sizeImage : used;
      if (n > capacity) return 0;
      std::memcpy(sample, frame, n);
      return n;
    }
    default:
      break;
  }

  const std::size_t out = sampleBytes(l);
  // Checked before the first write, so a sample that is too small is left untouched.
  if (out > capacity || out == 0) return 0;
  if (const auto repack = repackOf(l.layout)) {
    repackFrame(*repack, frame, stride, w, h, sample);
    return out;
  }
  switch (l.layout) {
    case V4l2Layout::kPacked422:
      copyRows(frame, stride, sample, w * 2, h);
      break;
    case V4l2Layout::kPlanar420: {
      copyRows(frame, stride, sample, w, h);
      // The chroma planes follow the full height of padded luma rows, each with half the luma
      // stride. At 640 x 480 with a stride of 704 they start at 337920 and 422400 in the frame,
      // and go to 307200 and 384000 in the sample. Their order is kept, so YU12 stays I420 and
      // YV12 stays YV12.
      const std::size_t chromaStride = stride / 2;
      const std::size_t chromaRows = h / 2;
      const BYTE* first = frame + stride * h;
      const BYTE* second = first + chromaStride * chromaRows;
      BYTE* dst = sample + w * h;
      copyRows(first, chromaStride, dst, w / 2, chromaRows);
      copyRows(second, chromaStride, dst + (w / 2) * chromaRows, w / 2, chromaRows);
      break;
    }
    case V4l2Layout::kRgb:
    case V4l2Layout::kBgr: {
      const std::size_t outStride = std::size_t(rgb24Stride(LONG(w)));
      for (std::size_t y = 0; y < h; ++y) {
        const BYTE* src = frame + y * stride;
        // Turns the picture upside down: of 480 rows, source row 0 becomes sample row 479.
        BYTE* dst = sample + (h - 1 - y) * outStride;
        if (l.layout == V4l2Layout::kBgr) {
          std::memcpy(dst, src, w * 3);
        } else {
          // Swaps red and blue; green stays in the middle.
          for (std::size_t x = 0; x < w; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
          }
        }
        // Clears the bytes that fill up the sample's row, which would otherwise keep whatever the
        // buffer held before.
        std::memset(dst + w * 3, 0, outStride - w * 3);
      }
      break;
    }
    default:
      return 0;
  }
  return out;
}
