// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the virtual camera's test picture: its layout, its counter and every format's bytes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/jpeg/jpeg_codec.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 240;

TEST(TestPicture, BarsScrollLeftByTheStepEachFrame) {
  const Rgb white{255, 255, 255}, yellow{255, 255, 0}, black{0, 0, 0};
  EXPECT_EQ(white, testPicturePixel(kW, kH, 0, 0, 100));
  EXPECT_EQ(yellow, testPicturePixel(kW, kH, 0, kW / 8, 100));
  EXPECT_EQ(black, testPicturePixel(kW, kH, 0, kW - 1, 100));
  // One frame later every bar sits kBarStep pixels further left.
  for (int x = 0; x + kBarStep < kW; x += 7)
    EXPECT_EQ(testPicturePixel(kW, kH, 0, x + kBarStep, 50), testPicturePixel(kW, kH, 1, x, 50));
}

TEST(TestPicture, CounterCellsCarryTheFrameNumberAndItsComplement) {
  const std::uint64_t frame = 0x80000001;
  const int cell = kW / 32;
  EXPECT_EQ(255, testPicturePixel(kW, kH, frame, 0, 0).g);          // bit 31
  EXPECT_EQ(0, testPicturePixel(kW, kH, frame, cell, 0).g);         // bit 30
  EXPECT_EQ(255, testPicturePixel(kW, kH, frame, 31 * cell, 7).g);  // bit 0
  EXPECT_EQ(0, testPicturePixel(kW, kH, frame, 0, kH - 1).g);       // ~bit 31
  EXPECT_EQ(255, testPicturePixel(kW, kH, frame, cell, kH - 8).g);  // ~bit 30
}

TEST(TestPicture, RgbToYuvUsesStudioRange) {
  EXPECT_EQ(16, rgbToYuv({0, 0, 0}).y);
  EXPECT_EQ(235, rgbToYuv({255, 255, 255}).y);
  EXPECT_EQ(128, rgbToYuv({255, 255, 255}).u);
  EXPECT_EQ(240, rgbToYuv({0, 0, 255}).u);
  EXPECT_EQ(240, rgbToYuv({255, 0, 0}).v);
}

struct CodeCase {
  DWORD code;
  const char* name;
};

class TestPictureFormats : public ::testing::TestWithParam<CodeCase> {};

// The row-copying fast path writes the same bytes as the plain conversion of the picture.
TEST_P(TestPictureFormats, FastFrameEqualsConvertedPicture) {
  const VideoFormat f = makeVideoFormat(GetParam().code, kW, kH, 0);
  std::vector<std::uint8_t> rgb(kW * kH * 3), slow(f.imageSize), fast(f.imageSize);
  for (std::uint64_t frame : {0ull, 1ull, 77ull, 0xFFFFFFFFull})
    for (int brightness : {-64, 0, 33}) {
      renderTestPictureRgb(kW, kH, frame, rgb.data());
      convertRgbPicture(rgb.data(), f, brightness, slow.data());
      renderTestFrame(f, frame, brightness, fast.data());
      ASSERT_EQ(slow, fast) << "frame " << frame << " brightness " << brightness;
    }
}

TEST_P(TestPictureFormats, CounterReadsBackAndATornFrameIsSeen) {
  const VideoFormat f = makeVideoFormat(GetParam().code, kW, kH, 0);
  std::vector<std::uint8_t> a(f.imageSize), b(f.imageSize);
  renderTestFrame(f, 41, 64, a.data());
  renderTestFrame(f, 0xDEADBEEF, -64, b.data());
  EXPECT_EQ(41u, readTestFrameCounter(f, a.data(), a.size()));
  EXPECT_EQ(0xDEADBEEFu, readTestFrameCounter(f, b.data(), b.size()));
  // First half of one frame, second half of another.
  std::vector<std::uint8_t> torn(a.begin(), a.begin() + a.size() / 2);
  torn.insert(torn.end(), b.begin() + b.size() / 2, b.end());
  EXPECT_FALSE(readTestFrameCounter(f, torn.data(), torn.size()));
  EXPECT_FALSE(readTestFrameCounter(f, a.data(), a.size() - 1)) << "too short";
}

INSTANTIATE_TEST_SUITE_P(Uncompressed, TestPictureFormats,
                         ::testing::Values(CodeCase{kRgb24, "RGB24"}, CodeCase{kI420, "I420"},
                                           CodeCase{kIyuv, "IYUV"}, CodeCase{kYv12, "YV12"},
                                           CodeCase{kYuy2, "YUY2"}, CodeCase{kYunv, "YUNV"},
                                           CodeCase{kYuyv, "YUYV"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TestPicture, Rgb24IsBottomUpBgrWithBrightnessOnEveryChannel) {
  const VideoFormat f = makeVideoFormat(kRgb24, kW, kH, 0);
  std::vector<std::uint8_t> frame(f.imageSize);
  renderTestFrame(f, 0, 10, frame.data());
  const std::size_t stride = std::size_t(rgb24Stride(kW));
  // Picture row 100, x = W/8 + 1 is yellow: it is memory row H-1-100, stored B, G, R.
  const std::uint8_t* p = frame.data() + stride * (kH - 1 - 100) + 3 * (kW / 8 + 1);
  EXPECT_EQ(10, p[0]);
  EXPECT_EQ(255, p[1]);
  EXPECT_EQ(255, p[2]);
  // The top band (frame 0: all zero bits, black) is the last rows in memory.
  EXPECT_EQ(10, frame[stride * (kH - 1)]);
  // The bottom band (complement: white) is the first.
  EXPECT_EQ(255, frame[0]);
}

TEST(TestPicture, PlanarFormatsPlaceTheirChromaPlanes) {
  const VideoFormat i420 = makeVideoFormat(kI420, kW, kH, 0);
  const VideoFormat yv12 = makeVideoFormat(kYv12, kW, kH, 0);
  std::vector<std::uint8_t> a(i420.imageSize), b(yv12.imageSize);
  renderTestFrame(i420, 0, 0, a.data());
  renderTestFrame(yv12, 0, 0, b.data());
  const std::size_t y = kW * kH, c = y / 4;
  // The blue bar (index 6) has U 240 and V 110 in a bar row.
  const std::size_t row = 60, col = (6 * kW / 8) / 2 + 1;
  const Yuv blue = rgbToYuv({0, 0, 255});
  EXPECT_EQ(blue.u, a[y + row * (kW / 2) + col]);
  EXPECT_EQ(blue.v, a[y + c + row * (kW / 2) + col]);
  EXPECT_EQ(blue.v, b[y + row * (kW / 2) + col]);
  EXPECT_EQ(blue.u, b[y + c + row * (kW / 2) + col]);
}

TEST(TestPicture, JpegOfThePictureDecodesWithItsCounter) {
  std::vector<std::uint8_t> rgb(kW * kH * 3), jpeg, decoded;
  renderTestPictureRgb(kW, kH, 5, rgb.data());
  ASSERT_TRUE(encodeJpeg(rgb.data(), kW, kH, 85, &jpeg, nullptr));
  int w = 0, h = 0;
  ASSERT_TRUE(decodeJpeg(jpeg.data(), jpeg.size(), kW * kH, JpegPixelOrder::kRgb,
                         JpegDamage::kIgnore, &w, &h, &decoded, nullptr));
  EXPECT_EQ(kW, w);
  EXPECT_EQ(kH, h);
  EXPECT_EQ(5u, readRgbFrameCounter(w, h, decoded.data()));
  EXPECT_FALSE(decodeJpeg(jpeg.data(), jpeg.size(), kW * kH - 1, JpegPixelOrder::kRgb,
                          JpegDamage::kIgnore, &w, &h, &decoded, nullptr))
      << "larger than allowed";
  EXPECT_FALSE(decodeJpeg(jpeg.data(), 100, kW * kH, JpegPixelOrder::kRgb, JpegDamage::kIgnore, &w,
                          &h, &decoded, nullptr))
      << "header only";
}

}  // namespace
