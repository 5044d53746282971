// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Repacking NV12, NV21, UYVY, YVYU and GREY frames: known bytes, every path against the plain
// reference at sizes that end in every kind of tail, padded rows, sizes and codes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/dshow/repack/frame_repack.h"
#include "tests/support/repack_reference.h"

namespace {

struct KnownCase {
  RepackFormat format;
  DWORD fourCC;
  DWORD target;
  std::size_t width, height, stride;
  std::vector<BYTE> frame;
  std::vector<BYTE> sample;
};

TEST(FrameRepack, KnownFramesGiveKnownSamples) {
  const KnownCase cases[] = {
      // 4x2: luma rows, then one row of U V pairs (with two bytes of padding per row).
      {RepackFormat::kNv12,
       kNv12,
       kI420,
       4,
       2,
       6,
       {1, 2, 3, 4, 0xAA, 0xAA, 5, 6, 7, 8, 0xAA, 0xAA, 21, 31, 22, 32},
       {1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 31, 32}},
      {RepackFormat::kNv21,
       kNv21,
       kI420,
       4,
       2,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8, 31, 21, 32, 22},
       {1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 31, 32}},
      {RepackFormat::kGrey,
       kGrey,
       kI420,
       4,
       2,
       5,
       {1, 2, 3, 4, 0xAA, 5, 6, 7, 8},
       {1, 2, 3, 4, 5, 6, 7, 8, 128, 128, 128, 128}},
      // U Y0 V Y1 and Y0 V Y1 U to Y0 U Y1 V.
      {RepackFormat::kUyvy,
       kUyvy,
       kYuy2,
       2,
       2,
       6,
       {20, 1, 30, 2, 0xAA, 0xAA, 21, 3, 31, 4},
       {1, 20, 2, 30, 3, 21, 4, 31}},
      {RepackFormat::kYvyu,
       kYvyu,
       kYuy2,
       2,
       2,
       4,
       {1, 30, 2, 20, 3, 31, 4, 21},
       {1, 20, 2, 30, 3, 21, 4, 31}},
  };
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(repackFormatName(c.format));
    EXPECT_EQ(c.format, repackFormatOf(c.fourCC));
    EXPECT_EQ(c.fourCC, repackFourCC(c.format));
    EXPECT_EQ(c.target, repackTargetCode(c.format));
    EXPECT_EQ(c.frame.size(), repackSourceBytes(c.format, c.width, c.height, c.stride));
    ASSERT_EQ(c.sample.size(), repackedBytes(c.format, c.width, c.height));
    for (RepackPath path : kAllRepackPaths) {
      if (!repackPathSupported(path)) continue;
      SCOPED_TRACE(repackPathName(path));
      std::vector<BYTE> sample(c.sample.size() + 1, 0xEE);
      repackFrame(c.format, c.frame.data(), c.stride, c.width, c.height, sample.data(), path);
      EXPECT_EQ(0xEE, sample.back()) << "wrote past the sample";
      sample.pop_back();
      EXPECT_EQ(c.sample, sample);
    }
  }
  EXPECT_FALSE(repackFormatOf(kI420).has_value());
  EXPECT_FALSE(repackFormatOf(MAKEFOURCC('H', '2', '6', '4')).has_value());
}

// Widths whose rows end after whole SIMD blocks and after every kind of remainder.
TEST(FrameRepack, EveryPathWritesTheReferenceSample) {
  std::mt19937 random(7);
  for (RepackFormat format : kAllRepackFormats) {
    for (int width : {2, 14, 16, 30, 32, 34, 62, 64, 66, 126, 130, 640}) {
      for (std::size_t padding : {std::size_t(0), std::size_t(6), std::size_t(64)}) {
        const int height = 6;
        const std::size_t stride = repackRowBytes(format, std::size_t(width)) + padding;
        std::vector<BYTE> frame(repackSourceBytes(format, std::size_t(width), height, stride));
        for (BYTE& b : frame)
          b = BYTE(random());
        const std::vector<BYTE> expected =
            referenceRepack(format, frame.data(), stride, width, height);
        ASSERT_EQ(expected.size(), repackedBytes(format, std::size_t(width), height));
        for (RepackPath path : kAllRepackPaths) {
          if (!repackPathSupported(path)) continue;
          std::vector<BYTE> sample(expected.size() + 64, 0xEE);
          repackFrame(format, frame.data(), stride, std::size_t(width), height, sample.data(),
                      path);
          const std::vector<BYTE> tail(sample.end() - 64, sample.end());
          sample.resize(expected.size());
          EXPECT_EQ(expected, sample) << repackFormatName(format) << " " << repackPathName(path)
                                      << " width " << width << " padding " << padding;
          EXPECT_EQ(std::vector<BYTE>(64, 0xEE), tail) << repackPathName(path);
        }
      }
    }
  }
}

struct SizeCase {
  RepackFormat format;
  std::size_t width, height, stride;
  std::size_t source;  // bytes the frame must hold
  std::size_t sample;
};

// Odd sizes carry chroma for whole pixel pairs (and row pairs) only; the last row needs no
// padding.
TEST(FrameRepack, FrameAndSampleSizes) {
  const SizeCase cases[] = {
      {RepackFormat::kNv12, 640, 480, 640, 640 * 720, 640 * 720},
      {RepackFormat::kNv12, 640, 480, 704, 704 * 719 + 640, 640 * 720},
      {RepackFormat::kNv21, 5, 3, 5, 5 * 3 + 4, 15 + 2 * 2},
      {RepackFormat::kGrey, 5, 3, 8, 8 * 2 + 5, 15 + 2 * 2},
      {RepackFormat::kGrey, 4, 1, 4, 4, 4},
      {RepackFormat::kUyvy, 640, 480, 1280, 1280 * 480, 1280 * 480},
      {RepackFormat::kYvyu, 5, 2, 12, 12 + 8, 16},
      {RepackFormat::kUyvy, 0, 480, 0, 0, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(repackFormatName(c.format)) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    EXPECT_EQ(c.source, repackSourceBytes(c.format, c.width, c.height, c.stride));
    EXPECT_EQ(c.sample, repackedBytes(c.format, c.width, c.height));
  }
}

TEST(FrameRepack, OddSizesReadAndWriteOnlyTheirOwnBytes) {
  for (RepackFormat format : kAllRepackFormats) {
    for (RepackPath path : kAllRepackPaths) {
      if (!repackPathSupported(path)) continue;
      SCOPED_TRACE(std::string(repackFormatName(format)) + " " + repackPathName(path));
      const std::size_t w = 67, h = 5;
      const std::size_t stride = repackRowBytes(format, w);
      // The frame lies at the end of its buffer, the sample at the start of its own: a read or
      // write past either shows under AddressSanitizer, and the guard bytes here.
      std::vector<BYTE> frame(repackSourceBytes(format, w, h, stride), 9);
      std::vector<BYTE> sample(repackedBytes(format, w, h) + 16, 0xEE);
      repackFrame(format, frame.data(), stride, w, h, sample.data(), path);
      EXPECT_EQ(std::vector<BYTE>(16, 0xEE), std::vector<BYTE>(sample.end() - 16, sample.end()));
    }
  }
}

}  // namespace
