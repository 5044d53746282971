// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Cameras that send NV12, NV21, UYVY, YVYU or GREY, through the V4L2 source (fake kernel) and
// the virtual camera: the video image object shows the picture their frames repack into, equal
// to the reference decode of the frame the camera sent. A camera of H.264 only is listed and
// its frames are marked.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frames/video_image.h"
#include "frames/yuv_convert.h"
#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/virtual_camera/camera_frames.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/support/fake_v4l2_kernel.h"
#include "tests/support/qt_wait.h"
#include "tests/support/repack_reference.h"

namespace {

// Pixels as the decoders write them (blue, green, red), rows top-down without padding.
using Picture = std::vector<BYTE>;

// The reference decode of a camera frame: the plain repack, then the table-driven decoder.
Picture referencePicture(RepackFormat format, const BYTE* frame, std::size_t stride, int w, int h) {
  const std::vector<BYTE> sample = referenceRepack(format, frame, stride, w, h);
  TYUVTables tables{};
  PrepareYUY2Tables(tables);
  Picture picture(std::size_t(3 * w * h));
  if (repackTargetCode(format) == kI420)
    unpackI420Frame(tables, sample.data(), w, h, false, picture.data(), 3 * w, YuvPath::kScalar);
  else
    unpackYUY2Frame(tables, sample.data(), w, h, picture.data(), 3 * w, YuvPath::kScalar);
  return picture;
}

Picture pictureOf(TBitmap& bitmap) {
  Picture picture;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* row = static_cast<const BYTE*>(bitmap.ScanLine(y));
    picture.insert(picture.end(), row, row + 3 * bitmap.Width());
  }
  return picture;
}

// Starts the first camera, waits for two frames and returns the decoded picture of the newest.
Picture firstPicture(TVideoImage& image, DWORD code, bool* decoded) {
  EXPECT_EQ(0, image.VideoStart(u"#1"));
  EXPECT_EQ(code, image.FourCC());
  int frames = 0;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) { ++frames; });
  EXPECT_TRUE(processEventsUntil([&] { return frames >= 2; }, 10000));
  image.SetOnNewVideoFrame(nullptr);
  TBitmap bitmap;
  image.GetBitmap(&bitmap);
  *decoded = image.FrameDecoded();
  image.VideoStop();
  return pictureOf(bitmap);
}

// A fake V4L2 camera offering one format at 64x48 that sends the same frame again and again.
struct FakeCamera {
  FakeCamera(std::uint32_t pixelFormat, std::uint32_t rowPadding) {
    FakeV4l2DeviceConfig config = fakeWebcam("Single Format Camera");
    config.formats = {fakeFormat(pixelFormat, {{64, 48}})};
    config.formats[0].rowPadding = rowPadding;
    kernel->addDevice("video0", config);
    format = kernel->state("video0").format;
    std::mt19937 random(pixelFormat + rowPadding);
    frame.resize(format.sizeimage);
    for (BYTE& b : frame)
      b = BYTE(random());
    kernel->setFrameSource("video0", [frame = frame](const v4l2_pix_format&, std::uint32_t) {
      return FakeV4l2Frame{frame};
    });
  }
  std::shared_ptr<FakeV4l2Kernel> kernel = std::make_shared<FakeV4l2Kernel>();
  ScopedDeviceProviders real{DeviceProviderRank::kReal,
                             {std::make_shared<V4l2DeviceProvider>(kernel)}};
  ScopedVirtualCameras noVirtual{{}};
  v4l2_pix_format format{};
  std::vector<BYTE> frame;
};

struct SentFormat {
  RepackFormat format;
  std::uint32_t pixelFormat;
  std::uint32_t rowPadding;
};

TEST(RepackedFormats, AV4l2CameraSendingOnlyARepackedFormatShowsItsPicture) {
  const SentFormat cases[] = {
      {RepackFormat::kNv12, V4L2_PIX_FMT_NV12, 0},  {RepackFormat::kNv12, V4L2_PIX_FMT_NV12, 16},
      {RepackFormat::kNv21, V4L2_PIX_FMT_NV21, 6},  {RepackFormat::kUyvy, V4L2_PIX_FMT_UYVY, 0},
      {RepackFormat::kUyvy, V4L2_PIX_FMT_UYVY, 12}, {RepackFormat::kYvyu, V4L2_PIX_FMT_YVYU, 4},
      {RepackFormat::kGrey, V4L2_PIX_FMT_GREY, 0},  {RepackFormat::kGrey, V4L2_PIX_FMT_GREY, 10},
  };
  for (const SentFormat& c : cases) {
    SCOPED_TRACE(std::string(repackFormatName(c.format)) + " with rows padded by " +
                 std::to_string(c.rowPadding));
    FakeCamera camera(c.pixelFormat, c.rowPadding);
    ASSERT_EQ(repackRowBytes(c.format, 64) + c.rowPadding, camera.format.bytesperline);
    TVideoImage image;
    bool decoded = false;
    const Picture shown = firstPicture(image, repackTargetCode(c.format), &decoded);
    EXPECT_TRUE(decoded);
    EXPECT_TRUE(shown ==
                referencePicture(c.format, camera.frame.data(), camera.format.bytesperline, 64, 48))
        << "the picture differs from the reference decode of the camera's frame";
  }
}

TEST(RepackedFormats, AV4l2CameraOfH264OnlyIsListedAndItsFramesAreMarked) {
  FakeCamera camera(V4L2_PIX_FMT_H264, 0);
  TVideoImage image;
  bool decoded = true;
  firstPicture(image, V4L2_PIX_FMT_H264, &decoded);
  EXPECT_FALSE(decoded);
}

TEST(RepackedFormats, TheVirtualCameraSendsEachRepackedFormatAndShowsItsPicture) {
  constexpr int kWidth = 128, kHeight = 96;
  for (RepackFormat format : kAllRepackFormats) {
    SCOPED_TRACE(repackFormatName(format));
    VirtualCameraConfig config;
    config.codes = {repackFourCC(format)};
    config.sizes = {{kWidth, kHeight}};
    config.framesPerSecond = 60;
    ScopedVirtualCameras cameras{{config}};
    ScopedDeviceProviders noReal{DeviceProviderRank::kReal, {}};
    TVideoImage image;
    bool decoded = false;
    const Picture shown = firstPicture(image, repackTargetCode(format), &decoded);
    EXPECT_TRUE(decoded);
    // The frame counter's cells are black or white, the same in any channel order.
    const std::optional<std::uint32_t> frame = readRgbFrameCounter(kWidth, kHeight, shown.data());
    ASSERT_TRUE(frame.has_value());
    // The frame the camera sent: its test picture in the sample format, as the camera's format.
    const VideoFormat sampleFormat = makeVideoFormat(repackTargetCode(format), kWidth, kHeight, 0);
    std::vector<BYTE> picture(sampleFormat.imageSize);
    renderTestFrame(sampleFormat, *frame, 0, picture.data());
    std::vector<BYTE> sent(cameraFrameBytes(format, kWidth, kHeight));
    packCameraFrame(format, picture.data(), kWidth, kHeight, sent.data());
    EXPECT_TRUE(shown == referencePicture(format, sent.data(), repackRowBytes(format, kWidth),
                                          kWidth, kHeight))
        << "the picture differs from the reference decode of frame " << *frame;
  }
}

}  // namespace
