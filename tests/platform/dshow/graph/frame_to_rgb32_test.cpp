// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the video renderer's conversion of each format into the picture it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/dshow/graph/frame_to_rgb32.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/jpeg/jpeg_codec.h"

namespace {

// Renders a known 320 by 240 picture in each format code, converts it with frameToRgb32 and
// compares sampled pixels with the colours testPicturePixel computes. Raw formats take their frame
// from renderTestFrame, MJPG from encodeJpeg, and after that both go through the same checks. A
// second parameterised test feeds undersized or undecodable input, and the last test passes
// several MJPG frames through one FrameToRgb32Scratch, whose decoder is the state shared between
// calls.
constexpr int kW = 320;
constexpr int kH = 240;

struct CodeCase {
  DWORD code;
  const char* name;
  int tolerance;  // per channel: YUV rounding, or JPEG loss
};

class FrameToRgb32Formats : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FrameToRgb32Formats, ShowsTheTestPictureTopDown) {
  const VideoFormat f = makeVideoFormat(GetParam().code, kW, kH, 0);
  std::vector<std::uint8_t> frame;
  // MJPG frames vary in length, so the picture is drawn as RGB and encoded instead of filling
  // imageSize bytes. The 3 passed in both branches matches the one given to testPicturePixel
  // below; changing one alone would compare different pictures.
  if (f.compressed()) {
    std::vector<std::uint8_t> rgb(kW * kH * 3);
    renderTestPictureRgb(kW, kH, 3, rgb.data());
    ASSERT_TRUE(encodeJpeg(rgb.data(), kW, kH, 90, &frame, nullptr));
  } else {
    frame.resize(f.imageSize);
    renderTestFrame(f, 3, 0, frame.data());
  }
  // The filler's top byte is 0x12, so the 0xFF check below also catches a sampled pixel that was
  // not written.
  std::vector<std::uint32_t> out(kW * kH, 0x12345678);
  FrameToRgb32Scratch scratch;
  ASSERT_TRUE(frameToRgb32(f, frame.data(), frame.size(),
                           reinterpret_cast<std::uint8_t*>(out.data()), kW * 4, &scratch));
  const int tolerance = GetParam().tolerance;
  // Samples away from edges, so chroma subsampling and JPEG ringing do not matter.
  for (int y : {3, 60, 120, 200, kH - 4})
    for (int x = 5; x < kW; x += 40) {
      const Rgb want = testPicturePixel(kW, kH, 3, x, y);
      // Row 0 is the top. A bottom-up result would put row 236 where row 3 is expected.
      const std::uint32_t got = out[std::size_t(y) * kW + x];
      SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
      EXPECT_EQ(0xFFu, got >> 24);
      EXPECT_NEAR(want.r, int((got >> 16) & 0xFF), tolerance);
      EXPECT_NEAR(want.g, int((got >> 8) & 0xFF), tolerance);
      EXPECT_NEAR(want.b, int(got & 0xFF), tolerance);
    }
}

TEST_P(FrameToRgb32Formats, ShortOrBrokenFramesLeaveThePictureAlone) {
  const VideoFormat f = makeVideoFormat(GetParam().code, kW, kH, 0);
  // One byte short is the tightest size error: YUY2 at two bytes a pixel gets 153599 instead of
  // 153600. The 200 bytes for MJPG lack the FF D8 marker that starts a JPEG.
  std::vector<std::uint8_t> frame(f.compressed() ? 200 : f.imageSize - 1, 0x55);
  std::vector<std::uint32_t> out(kW * kH, 0x12345678);
  FrameToRgb32Scratch scratch;
  EXPECT_FALSE(frameToRgb32(f, frame.data(), frame.size(),
                            reinterpret_cast<std::uint8_t*>(out.data()), kW * 4, &scratch));
  for (std::uint32_t p : out)
    ASSERT_EQ(0x12345678u, p);
}

// The renderer keeps one decoder for all its frames: a broken frame between two good ones
// leaves it decoding the next one whole.
TEST(FrameToRgb32, KeepsOneJpegDecoderAcrossFramesAndBrokenOnes) {
  const VideoFormat f = makeVideoFormat(kMjpg, kW, kH, 0);
  std::vector<std::uint8_t> rgb(kW * kH * 3);
  renderTestPictureRgb(kW, kH, 3, rgb.data());
  std::vector<std::uint8_t> jpeg;
  ASSERT_TRUE(encodeJpeg(rgb.data(), kW, kH, 90, &jpeg, nullptr));
  // The same picture cut short: libjpeg fills in the missing rows.
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  const std::vector<std::uint8_t> broken(200, 0x55);

  FrameToRgb32Scratch scratch;
  std::vector<std::uint32_t> first(kW * kH), out(kW * kH);
  auto show = [&](const std::vector<std::uint8_t>& frame, std::vector<std::uint32_t>& picture) {
    return frameToRgb32(f, frame.data(), frame.size(),
                        reinterpret_cast<std::uint8_t*>(picture.data()), kW * 4, &scratch);
  };
  ASSERT_TRUE(show(jpeg, first));
  // Kept only to compare identity at the end; the scratch still owns the decoder.
  const JpegDecoder* decoder = scratch.jpeg.get();
  ASSERT_NE(decoder, nullptr);
  EXPECT_FALSE(show(broken, out));
  EXPECT_TRUE(show(cut, out));
  // The cut frame counts as shown but must differ, so the equality after the next good frame
  // proves that its filled-in rows are gone.
  EXPECT_NE(out, first);
  ASSERT_TRUE(show(jpeg, out));
  EXPECT_EQ(out, first);
  EXPECT_EQ(scratch.jpeg.get(), decoder);
}

// The names become test name suffixes, which googletest requires to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(EveryCode, FrameToRgb32Formats,
                         ::testing::Values(CodeCase{kRgb24, "RGB24", 0}, CodeCase{kI420, "I420", 3},
                                           CodeCase{kIyuv, "IYUV", 3}, CodeCase{kYv12, "YV12", 3},
                                           CodeCase{kYuy2, "YUY2", 3}, CodeCase{kYunv, "YUNV", 3},
                                           CodeCase{kYuyv, "YUYV", 3}, CodeCase{kMjpg, "MJPG", 24}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
