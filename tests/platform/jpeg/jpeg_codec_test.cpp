// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the libjpeg wrapper: both byte orders, libjpeg's messages kept on failure, the
// damage policy, and a decoder reused across failures.
#include "platform/jpeg/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kW = 64, kH = 32;

// Left half red, right half blue, with noise in green so the scan has data to lose.
std::vector<std::uint8_t> halvesPicture() {
  std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
  std::uint32_t seed = 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245 + 12345;
      std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
      p[0] = x < kW / 2 ? 255 : 0;
      p[1] = std::uint8_t((seed >> 16) % 16);
      p[2] = x < kW / 2 ? 0 : 255;
    }
  return rgb;
}

// The size that cuts the picture in the middle of its scan data, past a complete header.
std::size_t middleOfScan(const std::vector<std::uint8_t>& jpeg) {
  std::size_t sos = 0;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
    ++sos;
  return sos + (jpeg.size() - sos) / 2;
}

std::vector<std::uint8_t> encoded() {
  std::vector<std::uint8_t> jpeg;
  std::string error;
  EXPECT_TRUE(encodeJpeg(halvesPicture().data(), kW, kH, 95, &jpeg, &error)) << error;
  return jpeg;
}

bool decode(const std::vector<std::uint8_t>& jpeg, std::size_t size, JpegDamage damage,
            std::string* error) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  return decodeJpeg(jpeg.data(), size, kW * kH, JpegPixelOrder::kRgb, damage, &w, &h, &pixels,
                    error);
}

TEST(JpegCodec, EncodedPictureDecodesInEitherByteOrder) {
  const std::vector<std::uint8_t> jpeg = encoded();
  ASSERT_FALSE(jpeg.empty());
  for (const JpegPixelOrder order : {JpegPixelOrder::kRgb, JpegPixelOrder::kBgr}) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(decodeJpeg(jpeg.data(), jpeg.size(), kW * kH, order, JpegDamage::kFail, &w, &h,
                           &pixels, &error))
        << error;
    ASSERT_EQ(kW, w);
    ASSERT_EQ(kH, h);
    ASSERT_EQ(std::size_t(kW) * kH * 3, pixels.size());
    const int redByte = order == JpegPixelOrder::kRgb ? 0 : 2;
    // The middle of each half, away from the edge's ringing.
    const std::uint8_t* red = &pixels[(std::size_t(kH / 2) * kW + kW / 4) * 3];
    const std::uint8_t* blue = &pixels[(std::size_t(kH / 2) * kW + 3 * kW / 4) * 3];
    EXPECT_GT(red[redByte], 230);
    EXPECT_LT(red[2 - redByte], 25);
    EXPECT_LT(blue[redByte], 25);
    EXPECT_GT(blue[2 - redByte], 230);
  }
}

TEST(JpegCodec, FailuresSayWhatLibjpegSaid) {
  const std::vector<std::uint8_t> jpeg = encoded();
  const std::vector<std::uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* data;
    std::size_t size;
    const char* message;
  };
  const Case cases[] = {
      {"empty", &jpeg, 0, "Empty input file"},
      {"not a JPEG", &notJpeg, notJpeg.size(), "Not a JPEG file"},
      {"truncated", &jpeg, middleOfScan(jpeg), "Premature end of JPEG file"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(decode(*c.data, c.size, JpegDamage::kFail, &error)) << c.name;
    EXPECT_NE(std::string::npos, error.find(c.message)) << c.name << ": " << error;
  }

  std::vector<std::uint8_t> out = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(encodeJpeg(halvesPicture().data(), 0, 0, 90, &out, &error));
  EXPECT_NE(std::string::npos, error.find("Empty JPEG image")) << error;
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), out) << "left as it was";
}

TEST(JpegCodec, DamagedDataFailsOrIsFilledInAsAsked) {
  const std::vector<std::uint8_t> jpeg = encoded();
  std::string error;
  EXPECT_FALSE(decode(jpeg, middleOfScan(jpeg), JpegDamage::kFail, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_TRUE(decode(jpeg, middleOfScan(jpeg), JpegDamage::kIgnore, &error)) << error;
  // Damage is taken, but a picture larger than allowed is refused before decoding.
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  EXPECT_FALSE(decodeJpeg(jpeg.data(), jpeg.size(), kW * kH - 1, JpegPixelOrder::kRgb,
                          JpegDamage::kIgnore, &w, &h, &pixels, &error));
  EXPECT_NE(std::string::npos, error.find("larger than")) << error;
}

TEST(JpegCodec, ADecoderServesPictureAfterPictureWhateverTheLastOneDid) {
  const std::vector<std::uint8_t> good = encoded();
  std::string error;
  auto decoder = JpegDecoder::create({JpegDamage::kFail, 0}, &error);
  ASSERT_TRUE(decoder) << error;
  std::vector<std::uint8_t> pixels(std::size_t(kW) * kH * 3);
  int w = 0, h = 0;

  EXPECT_FALSE(decoder->readPixels(JpegPixelOrder::kRgb, pixels.data(), kW * 3, &error))
      << "no header read yet";
  EXPECT_FALSE(error.empty());
  // A header read and its pixels never asked for (a picture refused for its size).
  ASSERT_TRUE(decoder->readHeader(good.data(), good.size(), &w, &h, &error)) << error;
  // A failure halfway through the pixels.
  ASSERT_TRUE(decoder->readHeader(good.data(), middleOfScan(good), &w, &h, &error)) << error;
  EXPECT_FALSE(decoder->readPixels(JpegPixelOrder::kRgb, pixels.data(), kW * 3, &error));
  // A failure in the header.
  EXPECT_FALSE(decoder->readHeader(good.data(), 4, &w, &h, &error));

  ASSERT_TRUE(decoder->readHeader(good.data(), good.size(), &w, &h, &error)) << error;
  EXPECT_EQ(kW, w);
  EXPECT_EQ(kH, h);
  EXPECT_TRUE(decoder->readPixels(JpegPixelOrder::kRgb, pixels.data(), kW * 3, &error)) << error;
  EXPECT_GT(pixels[std::size_t(kH / 2 * kW + kW / 4) * 3], 230);
}

}  // namespace
