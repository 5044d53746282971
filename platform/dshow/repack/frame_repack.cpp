// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Frame repacks: walk the camera frame's rows and pick the fastest row operations at run time.
#include "platform/dshow/repack/frame_repack.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/dshow/repack/repack_rows.h"

namespace {

// The chroma value of no colour, for GREY.
constexpr BYTE kNeutralChroma = 128;

// Refuses a path before handing out its row operations, because running instructions the processor
// lacks would end the program.
const RepackRows& rowsFor(RepackPath path) {
  if (!repackPathSupported(path))
    throw std::invalid_argument(std::string("repack path not supported here: ") +
                                repackPathName(path));
  switch (path) {
    case RepackPath::kSse2:
      return kSse2RepackRows;
    case RepackPath::kSsse3:
      return kSsse3RepackRows;
    case RepackPath::kAvx2:
      return kAvx2RepackRows;
    case RepackPath::kScalar:
      break;
  }
  return kScalarRepackRows;
}

bool isSemiPlanar(RepackFormat f) {
  return f == RepackFormat::kNv12 || f == RepackFormat::kNv21;
}

bool isPacked(RepackFormat f) {
  return f == RepackFormat::kUyvy || f == RepackFormat::kYvyu;
}

// Copies `rows` rows of `rowBytes` from rows `stride` apart to rows without a gap.
void copyRows(const BYTE* src, std::size_t stride, BYTE* dst, std::size_t rowBytes,
              std::size_t rows) {
  // Without padding the rows already touch, so one copy does. Otherwise only rowBytes are taken
  // from each row, so the padding after the last row, which repackSourceBytes does not count, is
  // not read.
  if (stride == rowBytes) {
    std::memcpy(dst, src, rowBytes * rows);
    return;
  }
  for (std::size_t r = 0; r < rows; ++r)
    std::memcpy(dst + r * rowBytes, src + r * stride, rowBytes);
}

}  // namespace

std::optional<RepackFormat> repackFormatOf(DWORD fourCC) {
  // Searches through repackFourCC, so the codes stand in one switch; a new format is found only
  // once kAllRepackFormats lists it too.
  for (RepackFormat f : kAllRepackFormats)
    if (repackFourCC(f) == fourCC) return f;
  return std::nullopt;
}

DWORD repackFourCC(RepackFormat format) {
  switch (format) {
    case RepackFormat::kNv12:
      return kNv12;
    case RepackFormat::kNv21:
      return kNv21;
    case RepackFormat::kUyvy:
      return kUyvy;
    case RepackFormat::kYvyu:
      return kYvyu;
    case RepackFormat::kGrey:
      return kGrey;
  }
  return 0;
}

const char* repackFormatName(RepackFormat format) {
  switch (format) {
    case RepackFormat::kNv12:
      return "NV12";
    case RepackFormat::kNv21:
      return "NV21";
    case RepackFormat::kUyvy:
      return "UYVY";
    case RepackFormat::kYvyu:
      return "YVYU";
    case RepackFormat::kGrey:
      return "GREY";
  }
  return "";
}

DWORD repackTargetCode(RepackFormat format) {
  return isPacked(format) ? kYuy2 : kI420;
}

std::size_t repackRowBytes(RepackFormat format, std::size_t width) {
  // For an odd width a packed row still counts the last pixel: 5 pixels give 10 bytes here, while
  // repackFrame reads only 4 * (5 / 2) = 8 of them.
  return isPacked(format) ? 2 * width : width;
}

std::size_t repackSourceBytes(RepackFormat format, std::size_t width, std::size_t height,
                              std::size_t stride) {
  // Keeps height - 1 below from wrapping round at height 0. As an example of the sizes, NV12 of 4
  // x 4 at stride 8 has 4 luma and 2 chroma rows: 8 * (4 + 2 - 1) + 2 * 2 = 44 bytes.
  if (width == 0 || height == 0) return 0;
  if (isPacked(format)) return stride * (height - 1) + 4 * (width / 2);
  if (isSemiPlanar(format) && height / 2 > 0)
    return stride * (height + height / 2 - 1) + 2 * (width / 2);
  return stride * (height - 1) + width;
}

std::size_t repackedBytes(RepackFormat format, std::size_t width, std::size_t height) {
  // Halving before multiplying drops an odd column: YUY2 of 5 x 2 takes 4 * 2 * 2 = 16 bytes. I420
  // of 4 x 4 takes 16 + 2 * 2 * 2 = 24.
  if (isPacked(format)) return 4 * (width / 2) * height;
  return width * height + 2 * (width / 2) * (height / 2);
}

bool repackPathSupported(RepackPath path) {
  // Reads the processor's features itself: the answer may be needed before the run-time
  // library's own initialisation has done so.
  __builtin_cpu_init();
  switch (path) {
    case RepackPath::kScalar:
      return true;
    case RepackPath::kSse2:
      return __builtin_cpu_supports("sse2");
    case RepackPath::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case RepackPath::kAvx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
}

RepackPath fastestRepackPath() {
  // The search runs once, on the first call, even when several threads arrive together: C++
  // guarantees that for a local static.
  static const RepackPath fastest = [] {
    RepackPath best = RepackPath::kScalar;
    for (RepackPath path : kAllRepackPaths)
      if (repackPathSupported(path)) best = path;  // listed slowest first
    return best;
  }();
  return fastest;
}

const char* repackPathName(RepackPath path) {
  switch (path) {
    case RepackPath::kScalar:
      return "scalar";
    case RepackPath::kSse2:
      return "sse2";
    case RepackPath::kSsse3:
      return "ssse3";
    case RepackPath::kAvx2:
      return "avx2";
  }
  return "unknown";
}

void repackFrame(RepackFormat format, const BYTE* frame, std::size_t stride, std::size_t width,
                 std::size_t height, BYTE* sample, RepackPath path) {
  // Comes before the check for an empty frame, so an unsupported path throws even when there is
  // nothing to write.
  const RepackRows& rows = rowsFor(path);
  if (width == 0 || height == 0) return;
  const std::size_t pairs = width / 2;
  if (isPacked(format)) {
    for (std::size_t r = 0; r < height; ++r) {
      const BYTE* src = frame + r * stride;
      BYTE* dst = sample + r * 4 * pairs;
      // UYVY needs the bytes of each pair exchanged, and a group of four bytes is two such pairs,
      // hence 2 * pairs; swapChroma counts whole groups.
      if (format == RepackFormat::kUyvy)
        rows.swapPairs(src, dst, 2 * pairs);
      else
        rows.swapChroma(src, dst, pairs);
    }
    return;
  }
  copyRows(frame, stride, sample, width, height);
  const std::size_t chromaRows = height / 2;
  // The planes follow the luma without a gap: at 4 x 4, u starts at byte 16 and v at byte 20, with
  // 2 x 2 bytes each.
  BYTE* u = sample + width * height;
  BYTE* v = u + pairs * chromaRows;
  if (format == RepackFormat::kGrey) {
    std::memset(u, kNeutralChroma, 2 * pairs * chromaRows);
    return;
  }
  // NV12 rows are U V pairs, NV21 rows V U pairs.
  BYTE* first = format == RepackFormat::kNv12 ? u : v;
  // Exchanging the two targets is all that tells NV21 from NV12, so one splitPairs serves both and
  // U stays the first plane of the sample.
  BYTE* second = format == RepackFormat::kNv12 ? v : u;
  const BYTE* chroma = frame + stride * height;
  for (std::size_t k = 0; k < chromaRows; ++k)
    rows.splitPairs(chroma + k * stride, first + k * pairs, second + k * pairs, pairs);
}

void repackFrame(RepackFormat format, const BYTE* frame, std::size_t stride, std::size_t width,
                 std::size_t height, BYTE* sample) {
  repackFrame(format, frame, stride, width, height, sample, fastestRepackPath());
}
