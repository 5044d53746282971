// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Copying V4L2 frames into samples: RGB row order, padding, short and oversized frames.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dshow/v4l2/v4l2_frame_copy.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

V4l2FrameLayout makeLayout(V4l2Layout layout, std::uint32_t w, std::uint32_t h,
                           std::uint32_t bytesPerLine = 0, std::uint32_t sizeImage = 0) {
  V4l2FrameLayout l;
  l.layout = layout;
  l.width = w;
  l.height = h;
  l.bytesPerLine = bytesPerLine;
  l.sizeImage = sizeImage;
  return l;
}

TEST(V4l2FrameCopy, Rgb24FromTheDeviceBecomesBlueGreenRedBottomUp) {
  // Two rows of two pixels, top row first, each pixel R, G, B.
  const std::vector<BYTE> frame = {
      0x10, 0x11, 0x12, 0x20, 0x21, 0x22,  // top: pixel A, pixel B
      0x30, 0x31, 0x32, 0x40, 0x41, 0x42,  // bottom: pixel C, pixel D
  };
  std::vector<BYTE> sample(16, 0xEE);
  ASSERT_EQ(16u, copyV4l2Frame(makeLayout(V4l2Layout::kRgb, 2, 2), frame.data(), frame.size(),
                               sample.data(), sample.size()));
  // Rows of eight bytes (six padded to four), the bottom row first, each pixel B, G, R.
  const std::vector<BYTE> expected = {
      0x32, 0x31, 0x30, 0x42, 0x41, 0x40, 0, 0,  // bottom: C, D
      0x12, 0x11, 0x10, 0x22, 0x21, 0x20, 0, 0,  // top: A, B
  };
  EXPECT_EQ(expected, sample);
}

TEST(V4l2FrameCopy, Bgr24FromTheDeviceIsOnlyTurnedBottomUp) {
  // Three rows of one pixel with a padded device row of four bytes.
  const std::vector<BYTE> frame = {1, 2, 3, 0xAA, 4, 5, 6, 0xAA, 7, 8, 9, 0xAA};
  std::vector<BYTE> sample(12, 0xEE);
  ASSERT_EQ(12u, copyV4l2Frame(makeLayout(V4l2Layout::kBgr, 1, 3, 4), frame.data(), frame.size(),
                               sample.data(), sample.size()));
  EXPECT_EQ((std::vector<BYTE>{7, 8, 9, 0, 4, 5, 6, 0, 1, 2, 3, 0}), sample);
}

TEST(V4l2FrameCopy, PackedYuvRowsLoseTheirPadding) {
  // 2x2 YUYV, device rows of 6 bytes (4 of pixels, 2 of padding).
  const std::vector<BYTE> frame = {1, 2, 3, 4, 0xAA, 0xAA, 5, 6, 7, 8, 0xAA, 0xAA};
  std::vector<BYTE> sample(8);
  ASSERT_EQ(8u, copyV4l2Frame(makeLayout(V4l2Layout::kPacked422, 2, 2, 6), frame.data(),
                              frame.size(), sample.data(), sample.size()));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}), sample);
}

TEST(V4l2FrameCopy, PlanarYuvPlanesLoseTheirPadding) {
  // 4x2 I420 with luma rows of 6 bytes and chroma rows of 3: Y Y, then U, then V.
  const std::vector<BYTE> frame = {
      1,  2,  3,    4, 0xAA, 0xAA,  // Y row 0
      5,  6,  7,    8, 0xAA, 0xAA,  // Y row 1
      9,  10, 0xAA,                 // U
      11, 12, 0xAA,                 // V
  };
  std::vector<BYTE> sample(12);
  ASSERT_EQ(12u, copyV4l2Frame(makeLayout(V4l2Layout::kPlanar420, 4, 2, 6), frame.data(),
                               frame.size(), sample.data(), sample.size()));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), sample);
}

TEST(V4l2FrameCopy, TightFramesAreCopiedAsTheyCame) {
  const auto frame = countingBytes(64 * 48 * 2, 7);
  std::vector<BYTE> sample(frame.size());
  ASSERT_EQ(frame.size(), copyV4l2Frame(makeLayout(V4l2Layout::kPacked422, 64, 48, 128),
                                        frame.data(), frame.size(), sample.data(), sample.size()));
  EXPECT_EQ(frame, sample);
}

struct ShortCase {
  const char* name;
  V4l2FrameLayout layout;
  std::size_t complete;  // bytes of a complete frame
};

TEST(V4l2FrameCopy, FramesShorterThanTheirFormatNeedsAreDropped) {
  const ShortCase cases[] = {
      {"YUYV", makeLayout(V4l2Layout::kPacked422, 8, 4), 8 * 4 * 2},
      {"YUYV padded", makeLayout(V4l2Layout::kPacked422, 8, 4, 20), 20 * 3 + 16},
      {"I420", makeLayout(V4l2Layout::kPlanar420, 8, 4), 8 * 4 * 3 / 2},
      {"RGB24", makeLayout(V4l2Layout::kRgb, 8, 4), 8 * 4 * 3},
      {"BGR24", makeLayout(V4l2Layout::kBgr, 8, 4), 8 * 4 * 3},
      {"other", makeLayout(V4l2Layout::kOther, 8, 4, 16, 64), 64},
      {"NV12", makeLayout(V4l2Layout::kNv12, 8, 4), 8 * 4 * 3 / 2},
      {"NV21 padded", makeLayout(V4l2Layout::kNv21, 8, 4, 12), 12 * 5 + 8},
      {"UYVY padded", makeLayout(V4l2Layout::kUyvy, 8, 4, 20), 20 * 3 + 16},
      {"YVYU", makeLayout(V4l2Layout::kYvyu, 8, 4), 8 * 4 * 2},
      {"GREY padded", makeLayout(V4l2Layout::kGrey, 8, 4, 10), 10 * 3 + 8},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = countingBytes(c.complete);
    std::vector<BYTE> sample(4096);
    EXPECT_EQ(0u,
              copyV4l2Frame(c.layout, frame.data(), c.complete - 1, sample.data(), sample.size()));
    EXPECT_EQ(c.complete, requiredFrameBytes(c.layout));
    EXPECT_LT(0u, copyV4l2Frame(c.layout, frame.data(), c.complete, sample.data(), sample.size()));
  }
}

TEST(V4l2FrameCopy, MotionJpegFramesKeepTheirOwnSize) {
  const V4l2FrameLayout layout = makeLayout(V4l2Layout::kCompressed, 64, 48, 0, 64 * 48 * 2);
  std::vector<BYTE> sample(64 * 48 * 2);
  for (std::size_t size : {std::size_t(1), std::size_t(777), sample.size()}) {
    const auto frame = countingBytes(size, 3);
    ASSERT_EQ(size, copyV4l2Frame(layout, frame.data(), size, sample.data(), sample.size()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), sample.begin()));
  }
  const auto empty = countingBytes(16);
  EXPECT_EQ(0u, copyV4l2Frame(layout, empty.data(), 0, sample.data(), sample.size()));
}

TEST(V4l2FrameCopy, RawFramesLargerThanTheSampleAreDroppedUntouched) {
  std::vector<BYTE> sample(100, 0xEE);
  const auto yuyv = countingBytes(8 * 8 * 2);
  EXPECT_EQ(0u, copyV4l2Frame(makeLayout(V4l2Layout::kPacked422, 8, 8), yuyv.data(), yuyv.size(),
                              sample.data(), sample.size()));
  EXPECT_EQ(std::vector<BYTE>(100, 0xEE), sample);
}

// Cameras pad Motion-JPEG frames up to their buffer's size, which can exceed the sample's.
TEST(V4l2FrameCopy, MotionJpegFramesLargerThanTheSampleKeepTheirFirstBytes) {
  std::vector<BYTE> sample(100, 0xEE);
  const auto padded = countingBytes(4096, 5);
  ASSERT_EQ(100u, copyV4l2Frame(makeLayout(V4l2Layout::kCompressed, 8, 8), padded.data(),
                                padded.size(), sample.data(), sample.size()));
  EXPECT_TRUE(std::equal(sample.begin(), sample.end(), padded.begin()));
}

}  // namespace
