// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Integration tests of the formats the V4L2 source repacks, through a kernel driver: the test's
// own producer writes NV12, UYVY, YVYU or GREY frames into v4l2loopback, the viewer's
// video image captures them, and each picture must be exactly the reference decode of the frame
// written. Inside the test VM only (scripts/vm-tests.sh loads v4l2loopback with the card label
// below).
#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frames/video_image.h"
#include "frames/yuv_convert.h"
#include "frames/yuv_tables.h"
#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/v4l2/v4l2_device_provider.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/string_list.h"
#include "platform/vcl/system.h"
#include "tests/support/qt_wait.h"
#include "tests/support/repack_reference.h"
#include "tests/vm/frame_number.h"
#include "tests/vm/mjpeg_producer.h"
#include "tests/vm/raw_producer.h"

namespace {

constexpr char kLabel[] = "Tarnelo Raw Camera";
constexpr char16_t kLabel16[] = u"Tarnelo Raw Camera";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Generous: the VM emulates its processor.
constexpr int kWaitMs = 180000;

bool cameraListed() {
  for (const V4l2DeviceInfo& d : listV4l2CaptureDevices(systemV4l2Kernel()))
    if (d.card == kLabel) return true;
  return false;
}

// The reference decode of a frame as blue, green, red rows top-down: the plain repack, then
// the table-driven decoder.
std::vector<std::uint8_t> referenceDecode(RepackFormat format, const RawFrame& frame,
                                          std::size_t stride) {
  const std::vector<std::uint8_t> sample =
      referenceRepack(format, frame.bytes.data(), stride, kWidth, kHeight);
  static TYUVTables tables{};
  PrepareYUY2Tables(tables);
  std::vector<std::uint8_t> bgr(std::size_t(kWidth) * kHeight * 3);
  if (repackTargetCode(format) == kI420)
    unpackI420Frame(tables, sample.data(), kWidth, kHeight, false, bgr.data(), 3 * kWidth,
                    YuvPath::kScalar);
  else
    unpackYUY2Frame(tables, sample.data(), kWidth, kHeight, bgr.data(), 3 * kWidth,
                    YuvPath::kScalar);
  return bgr;
}

bool samePicture(const TBitmap& bitmap, const std::vector<std::uint8_t>& bgr) {
  const std::size_t row = std::size_t(kWidth) * 3;
  if (bitmap.Width() != kWidth || bitmap.Height() != kHeight) return false;
  for (int y = 0; y < kHeight; ++y)
    if (std::memcmp(bitmap.ScanLine(y), bgr.data() + row * y, row) != 0) return false;
  return true;
}

class RepackedFormats : public ::testing::TestWithParam<RepackFormat> {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("TARNELO_VM") != "1")
      GTEST_SKIP() << "runs in the test VM (scripts/vm-tests.sh)";
    const std::string node = findLoopbackNode(kLabel);
    ASSERT_FALSE(node.empty()) << "no v4l2loopback device labelled " << kLabel;
    producer_ = std::make_unique<RawProducer>(node);
  }

  ScopedVirtualCameras noVirtualCameras_{{}};
  std::unique_ptr<RawProducer> producer_;
};

// Every frame the video image shows is checked: its number, drawn into the picture, names the
// frame written, whose reference decode the picture must equal to the byte.
TEST_P(RepackedFormats, ACameraSendingOnlyThisFormatShowsEachFrameExactly) {
  const RepackFormat format = GetParam();
  std::string error;
  ASSERT_TRUE(producer_->start(format, kWidth, kHeight, &error)) << error;
  ASSERT_TRUE(processEventsUntil(cameraListed, kWaitMs)) << kLabel << " is not listed";

  TVideoImage image;
  int checked = 0;
  std::vector<std::string> faults;
  image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    TBitmap now;
    image.GetBitmap(&now);
    if (!image.FrameDecoded()) {
      faults.push_back("a frame was not decoded");
      return;
    }
    const auto number = readFrameNumber(kWidth, kHeight, [&](int x, int y) {
      const auto* p = static_cast<const std::uint8_t*>(now.ScanLine(y)) + 3 * x;
      return (p[0] + p[1] + p[2]) / 3;
    });
    const auto frame = number ? producer_->frame(*number) : std::nullopt;
    if (!frame) {
      faults.push_back("the picture shows no number of a frame written");
    } else if (!samePicture(now, referenceDecode(format, *frame, producer_->bytesPerLine()))) {
      faults.push_back("frame " + std::to_string(*number) +
                       ": the picture is not the reference decode of the frame written");
    } else {
      ++checked;
    }
  });
  ASSERT_EQ(0, image.VideoStart(kLabel16));
  EXPECT_EQ(repackTargetCode(format), image.FourCC());
  // The camera's one mode is listed under the code it is repacked into.
  TStringList sizes;
  image.GetListOfSupportedVideoSizes(&sizes);
  ASSERT_EQ(1, sizes.Count());
  const std::string target = repackTargetCode(format) == kI420 ? "I420" : "YUY2";
  EXPECT_EQ("800*600  (" + target + ")", toUtf8(sizes[0]));

  processEventsUntil([&] { return checked >= 4 || !faults.empty(); }, kWaitMs);
  image.VideoStop();
  producer_->stop();
  for (const std::string& fault : faults)
    ADD_FAILURE() << fault;
  EXPECT_GE(checked, 4);
  // With exclusive_caps the device is no capture device again once its producer is gone.
  EXPECT_TRUE(processEventsUntil([] { return !cameraListed(); }, kWaitMs));
}

// v4l2loopback (0.12.7) has no NV21; vivid_test.cpp captures vivid's.
INSTANTIATE_TEST_SUITE_P(Formats, RepackedFormats,
                         ::testing::Values(RepackFormat::kNv12, RepackFormat::kUyvy,
                                           RepackFormat::kYvyu, RepackFormat::kGrey),
                         [](const ::testing::TestParamInfo<RepackFormat>& info) {
                           return std::string(repackFormatName(info.param));
                         });

}  // namespace
