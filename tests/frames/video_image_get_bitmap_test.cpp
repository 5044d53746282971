// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of GetBitmap's copy: the caller's bitmap shares the decoded picture's pixels, and
// neither side ever sees the other's later writes, whatever the next decode leaves in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frames/cross_hair.h"
#include "frames/video_image.h"
#include "platform/dshow/video_format.h"
#include "platform/vcl/pixel_pool.h"
#include "tests/frames/uniform_yuv_frame.h"
#include "tests/frames/video_image_test_peer.h"
#include "tests/support/jpeg_fixture.h"

namespace {

using Peer = TVideoImageTestPeer;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// An uncompressed frame whose every byte differs from its neighbours'.
std::vector<BYTE> patternFrame(int seed) {
  std::vector<BYTE> frame(std::size_t(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<BYTE>(i * 7 + i / 193 + seed);
  return frame;
}

std::vector<BYTE> pixelsOf(const TBitmap& bmp) {
  const auto* bits = static_cast<const BYTE*>(bmp.Bits());
  return std::vector<BYTE>(bits, bits + bmp.BitsSize());
}

// Pixel (x, y from the top) of a bottom-up picture's bytes.
std::vector<BYTE> pixelAt(const std::vector<BYTE>& bits, int x, int y) {
  const std::size_t stride = (std::size_t(kWidth) * 3 + 3) & ~std::size_t{3};
  const BYTE* p = bits.data() + (kHeight - 1 - y) * stride + 3 * x;
  return {p[0], p[1], p[2]};
}

class GetBitmapTest : public ::testing::Test {
 protected:
  // The video image object shows the pattern frame; the working bitmap has fetched it.
  void SetUp() override {
    Peer::SetStream(image_, kWidth, kHeight, kRgb24);
    // A picture of its own for each test: memory an earlier test gave back holds none of it.
    static int seed = 0;
    first_ = patternFrame(++seed);
    Decode(first_);
    shown_ = pixelsOf(Decoded());
    image_.GetBitmap(&working_);
  }
  void Decode(const std::vector<BYTE>& frame) {
    Peer::Unpack(image_, static_cast<std::int32_t>(frame.size()), frame.data());
  }
  const TBitmap& Decoded() { return Peer::Bitmap(image_); }

  TVideoImage image_;
  TBitmap working_;
  std::vector<BYTE> first_;
  std::vector<BYTE> shown_;  // the decoded first frame
};

TEST_F(GetBitmapTest, TheCrossHairNeverReachesTheDecodedPictureOrALaterCopy) {
  ASSERT_EQ(pixelsOf(working_), shown_);
  drawCrossHair(working_);
  EXPECT_NE(pixelsOf(working_), shown_);
  EXPECT_EQ(pixelsOf(Decoded()), shown_);
  TBitmap snapshot;
  image_.GetBitmap(&snapshot);
  EXPECT_EQ(pixelsOf(snapshot), shown_);
  // The next frame replaces the decoded picture; the working bitmap keeps its own.
  const std::vector<BYTE> marked = pixelsOf(working_);
  const std::vector<BYTE> second = patternFrame(first_[0] + 100);
  Decode(second);
  EXPECT_NE(pixelsOf(Decoded()), shown_);
  EXPECT_EQ(pixelsOf(working_), marked);
  EXPECT_EQ(pixelsOf(snapshot), shown_);
}

// A decode that writes part of the picture only: whatever it leaves is the earlier picture,
// while the bitmap that shared it keeps it whole.
struct PartialCase {
  const char* name;
  DWORD code;
  std::vector<BYTE> (*frame)();
  // The decoded picture's pixels at (x, y) that must still be the first frame's.
  std::vector<std::pair<int, int>> kept;
  // And one that the decode must have changed.
  std::pair<int, int> changed;
};

std::vector<BYTE> wrongSize() {
  return std::vector<BYTE>(std::size_t(kWidth) * kHeight * 3 - 1, 0);
}

// A blue JPEG of a quarter of the stream's size.
std::vector<BYTE> smallJpeg() {
  std::vector<std::uint8_t> rgb(std::size_t(kWidth / 2) * (kHeight / 2) * 3, 0);
  for (std::size_t i = 2; i < rgb.size(); i += 3)
    rgb[i] = 250;
  return compressJpeg(rgb, kWidth / 2, kHeight / 2, JpegInput::kRgb, 90);
}

// A JPEG of the stream's size cut in half: the decoder gives up part way.
std::vector<BYTE> truncatedJpeg() {
  std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3, 128);
  std::vector<BYTE> jpeg = compressJpeg(rgb, kWidth, kHeight, JpegInput::kRgb, 90);
  jpeg.resize(jpeg.size() / 2);
  return jpeg;
}

// A JPEG of the stream's size whose data ends just before its last rows: the decoder gives up
// after writing most of the picture.
std::vector<BYTE> nearlyWholeJpeg() {
  const std::vector<BYTE> rgb = patternFrame(3);
  std::vector<BYTE> jpeg = compressJpeg(rgb, kWidth, kHeight, JpegInput::kRgb, 90);
  jpeg.resize(jpeg.size() * 7 / 8);
  return jpeg;
}

TEST_F(GetBitmapTest, AJpegThatFailsPartWayLeavesWhatDataThatIsNoJpegLeaves) {
  // Both frames have the same size and code, so both leave the same mark over the earlier
  // picture; whatever the failed decode wrote before giving up must not show.
  const std::vector<BYTE> broken = nearlyWholeJpeg();
  const std::vector<BYTE> noJpeg(broken.size(), 0);
  for (const bool shared : {true, false}) {
    std::vector<BYTE> left[2];
    for (int i = 0; i < 2; ++i) {
      Peer::SetStreamFields(image_, kWidth, kHeight, kRgb24);
      Decode(first_);
      if (shared)
        image_.GetBitmap(&working_);
      else
        working_.Assign(nullptr);
      Peer::SetStreamFields(image_, kWidth, kHeight, kMjpg);
      Decode(i == 0 ? noJpeg : broken);
      ASSERT_TRUE(image_.ImageUnpacked());
      left[i] = pixelsOf(Decoded());
    }
    EXPECT_NE(left[0], shown_);  // the mark
    EXPECT_EQ(left[1], left[0]) << (shared ? "shared" : "not shared");
  }
}

class PartialDecodeTest : public GetBitmapTest,
                          public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialDecodeTest, LeavesTheEarlierPicturesPixelsWhereItDoesNotWrite) {
  const PartialCase& c = GetParam();
  Peer::SetStreamFields(image_, kWidth, kHeight, c.code);
  Decode(c.frame());
  ASSERT_TRUE(image_.ImageUnpacked());
  const std::vector<BYTE> decoded = pixelsOf(Decoded());
  for (const auto& [x, y] : c.kept)
    EXPECT_EQ(pixelAt(decoded, x, y), pixelAt(shown_, x, y)) << x << "," << y;
  EXPECT_NE(pixelAt(decoded, c.changed.first, c.changed.second),
            pixelAt(shown_, c.changed.first, c.changed.second));
  EXPECT_EQ(pixelsOf(working_), shown_);
}

INSTANTIATE_TEST_SUITE_P(
    Decodes, PartialDecodeTest,
    ::testing::Values(
        PartialCase{
            "MarkOverThePicture", kRgb24, wrongSize, {{kWidth - 1, kHeight - 1}, {5, 40}}, {0, 0}},
        PartialCase{"SmallerJpeg",
                    kMjpg,
                    smallJpeg,
                    {{kWidth / 2, 0}, {0, kHeight / 2}, {kWidth - 1, kHeight - 1}},
                    {0, 0}},
        PartialCase{
            "BrokenJpeg", kMjpg, truncatedJpeg, {{kWidth - 1, kHeight - 1}, {40, 40}}, {0, 0}}),
    [](const ::testing::TestParamInfo<PartialCase>& info) { return info.param.name; });

}  // namespace

namespace {

// A Motion-JPEG frame shorter than its buffer, where the buffer's rest (and the hand-off's slot
// it lands in) still holds the end of an earlier frame of the same picture: the frame is decoded
// from its own bytes alone, so a frame cut short never shows the earlier frame's ending as its
// own. It leaves what the same cut frame followed by zeros leaves.
TEST_F(GetBitmapTest, AMotionJpegFrameIsReadFromItsOwnBytesNotFromWhatFollowsThemInTheBuffer) {
  std::vector<BYTE> whole = compressJpeg(patternFrame(99), kWidth, kHeight, JpegInput::kRgb, 90);
  const SampleFormatTag tag{kWidth, kHeight, kMjpg};
  SampleFormatTag cut = tag;
  cut.dataLength = static_cast<LONG>(whole.size() / 2);
  std::vector<BYTE> zeros(whole.size(), 0);
  std::copy_n(whole.begin(), cut.dataLength, zeros.begin());
  Peer::SetStream(image_, kWidth, kHeight, kMjpg);
  Peer::SetIdleTick(image_, timeGetTime());

  TBitmap out;
  std::vector<BYTE> left[2];
  for (int i = 0; i < 2; ++i) {
    for (int slot = 0; slot < 3; ++slot) {  // every slot holds the whole frame
      Peer::DeliverTagged(image_, whole, tag);
      image_.GetBitmap(&out);
      ASSERT_TRUE(image_.FrameDecoded());
    }
    Peer::DeliverTagged(image_, i == 0 ? zeros : whole, cut);
    image_.GetBitmap(&out);
    left[i] = pixelsOf(out);
  }
  EXPECT_EQ(left[1], left[0]);
  Peer::DeliverTagged(image_, whole, tag);
  image_.GetBitmap(&out);
  EXPECT_NE(left[1], pixelsOf(out)) << "the whole picture";
}

}  // namespace

namespace {

// A frame of `code` at w x h whose every converted pixel has one colour: Y, U and V for the
// YUV formats, the byte `rgb` for uncompressed ones.
std::vector<BYTE> flatFrame(DWORD code, int w, int h, BYTE y, BYTE u, BYTE v, BYTE rgb) {
  if (code == kRgb24) return std::vector<BYTE>(std::size_t(w) * h * 3, rgb);
  const YuvLayout layout = code == kYuy2 || code == kYunv || code == kYuyv ? YuvLayout::kPacked
                           : code == kYv12 ? YuvLayout::kPlanarVFirst
                                           : YuvLayout::kPlanarUFirst;
  return uniformYuvFrame(layout, w, h, y, u, v);
}

// Fills the pixel pool with blocks of `bytes` bytes holding only `pattern`, so that the next
// block of that size the pool hands out is one of them.
void fillPixelPool(std::size_t bytes, BYTE pattern) {
  std::vector<std::shared_ptr<std::uint8_t[]>> blocks;
  for (int i = 0; i < kPooledBlocks; ++i) {
    blocks.push_back(takePixelBlock(bytes));
    std::memset(blocks.back().get(), pattern, bytes);
  }
}

// At odd sizes the converters leave the last column (and, for 4:2:0, the last row) alone, and
// 4:2:0 under two pixels wide or high, or 4:2:2 one pixel wide, leaves the whole picture. When
// the decoded picture's pixels are shared (the caller's GetBitmap copy), the second frame's
// decode takes fresh memory from the pool: the pixels it leaves must be the earlier picture's,
// never what that memory held before.
TEST(OddSizeDecodeTest, PixelsTheConversionLeavesKeepTheEarlierPictureAfterCopyOnWrite) {
  constexpr BYTE kPattern = 0xAB;
  const DWORD codes[] = {kI420, kIyuv, kYv12, kYuy2, kYunv, kYuyv, kRgb24};
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 6}, {6, 1}, {1, 5}, {5, 1}, {3, 4},
                                       {4, 3}, {5, 7}, {2, 3}, {3, 2}, {4, 4}, {33, 17}};
  for (const DWORD code : codes) {
    const bool yuv = code != kRgb24;
    const bool planar = code == kI420 || code == kIyuv || code == kYv12;
    for (const auto& [w, h] : sizes) {
      const std::string what =
          (yuv ? std::string(reinterpret_cast<const char*>(&code), 4) : std::string("RGB24")) +
          " " + std::to_string(w) + "x" + std::to_string(h);
      TVideoImage image;
      Peer::SetStream(image, w, h, code);  // a white picture
      // Red where the first frame is converted, then black where the second is.
      const std::vector<BYTE> first = flatFrame(code, w, h, 81, 90, 240, 0x40);
      const std::vector<BYTE> second = flatFrame(code, w, h, 16, 128, 128, 0x10);
      Peer::Unpack(image, static_cast<std::int32_t>(first.size()), first.data());
      TBitmap working;
      image.GetBitmap(&working);
      ASSERT_TRUE(working.SharesPixels()) << what;
      const std::vector<BYTE> before = pixelsOf(working);

      fillPixelPool(working.BitsSize(), kPattern);
      Peer::Unpack(image, static_cast<std::int32_t>(second.size()), second.data());
      ASSERT_TRUE(image.FrameDecoded()) << what;
      const TBitmap& decoded = Peer::Bitmap(image);
      ASSERT_FALSE(decoded.SharesPixels()) << what;
      EXPECT_EQ(pixelsOf(working), before) << what << ": the shared copy must stay";

      // Converted: whole pixel pairs, and for 4:2:0 whole pairs of rows.
      const int convertedWidth = yuv ? w & ~1 : w;
      const int convertedHeight = planar ? h & ~1 : h;
      const std::vector<BYTE> after = pixelsOf(decoded);
      const std::size_t stride = std::size_t(decoded.BytesPerScanLine());
      int wrong = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::size_t at = std::size_t(h - 1 - y) * stride + 3 * std::size_t(x);
          const bool converted = x < convertedWidth && y < convertedHeight;
          for (int b = 0; b < 3; ++b) {
            const BYTE want = converted ? (yuv ? 0 : 0x10) : before[at + b];
            if (after[at + b] != want && wrong++ < 3)
              ADD_FAILURE() << what << ": pixel " << x << "," << y << " byte " << b << " is "
                            << int(after[at + b]) << ", not " << int(want);
          }
        }
      }
      EXPECT_EQ(std::count(after.begin(), after.end(), kPattern), 0) << what;
    }
  }
}

}  // namespace
