// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Bad frames through the decoder: every code with a frame one byte short or long, empty, or
// of an absurd size, and damaged Motion-JPEG as cameras send it. Each shows the picture or the
// "Unknown compression" mark, never a crash, with bounded memory.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "frames/video_image.h"
#include "platform/dshow/video_format.h"
#include "platform/dshow/virtual_camera/jpeg_faults.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"
#include "tests/frames/video_image_test_peer.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/qt_wait.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Red in BT.601 limited range, as the uncompressed codes carry it; decodes to about 254, 0, 0.
constexpr BYTE kY = 81, kU = 90, kV = 240;

std::int64_t expectedSize(DWORD code) {
  const std::int64_t pixels = std::int64_t{kWidth} * kHeight;
  if (code == kRgb24) return pixels * 3;
  if (code == kYuy2 || code == kYunv || code == kYuyv) return pixels * 2;
  return pixels * 3 / 2;
}

// A red frame of `code` with `size` bytes (the pattern continues past the expected size).
std::vector<BYTE> redFrame(DWORD code, std::size_t size) {
  std::vector<BYTE> f(size);
  const std::size_t luma = std::size_t(kWidth) * kHeight;
  for (std::size_t i = 0; i < size; ++i) {
    if (code == kRgb24) {
      const BYTE bgr[3] = {0, 0, 254};
      f[i] = bgr[i % 3];
    } else if (code == kYuy2 || code == kYunv || code == kYuyv) {
      const BYTE yuyv[4] = {kY, kU, kY, kV};
      f[i] = yuyv[i % 4];
    } else {
      const bool firstChroma = i < luma + luma / 4;
      const bool uFirst = code != kYv12;
      f[i] = i < luma ? kY : (firstChroma == uFirst ? kU : kV);
    }
  }
  return f;
}

// The mark's text is drawn dark in the top-left corner; a decoded picture there is red.
bool markShown(TBitmap& bmp) {
  for (int y = 0; y < std::min(30, bmp.Height()); ++y) {
    const auto* row = static_cast<const BYTE*>(bmp.ScanLine(y));
    for (int x = 0; x < std::min(150, bmp.Width()); ++x)
      if (row[3 * x] < 80 && row[3 * x + 1] < 80 && row[3 * x + 2] < 80) return true;
  }
  return false;
}

bool redPicture(TBitmap& bmp) {
  for (int y : {0, kHeight / 2, kHeight - 1}) {
    const auto* row = static_cast<const BYTE*>(bmp.ScanLine(y));
    for (int x : {0, kWidth / 2, kWidth - 1}) {
      const BYTE* p = row + 3 * x;
      if (p[2] < 240 || p[1] > 16 || p[0] > 16) return false;
    }
  }
  return true;
}

// A plain red picture as a baseline JPEG with the standard Huffman tables, optionally with a
// restart marker after every MCU row.
std::vector<BYTE> redJpeg(int restartRows = 0) {
  std::vector<BYTE> rgb(std::size_t(kWidth) * kHeight * 3, 0);
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    rgb[i] = 254;
  return compressJpeg(rgb, kWidth, kHeight, JpegInput::kRgb, 90, restartRows);
}

long peakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

class BadFramesTest : public ::testing::Test {
 protected:
  void SetStream(DWORD code) { TVideoImageTestPeer::SetStream(image_, kWidth, kHeight, code); }
  TBitmap& Bitmap() { return TVideoImageTestPeer::Bitmap(image_); }
  // Decodes a frame; the flag always ends set (a decode or a mark, never an exception).
  void Unpack(const std::vector<BYTE>& frame) {
    TVideoImageTestPeer::Unpack(image_, std::int32_t(frame.size()), frame.data());
    EXPECT_TRUE(image_.ImageUnpacked());
  }

  TVideoImage image_;
};

constexpr DWORD kUncompressed[] = {kRgb24, kI420, kIyuv, kYv12, kYuy2, kYunv, kYuyv};

TEST_F(BadFramesTest, EveryCodeMarksSizesOffByOneAndEmptyFramesAndRecovers) {
  for (DWORD code : kUncompressed) {
    SetStream(code);
    const std::size_t expected = std::size_t(expectedSize(code));
    for (std::size_t size : {expected - 1, expected + 1, std::size_t(0)}) {
      SCOPED_TRACE(formatCodeName(makeVideoFormat(code, kWidth, kHeight, 0)) + " size " +
                   std::to_string(size));
      Unpack(redFrame(code, expected));
      ASSERT_TRUE(redPicture(Bitmap()));
      ASSERT_FALSE(markShown(Bitmap()));
      std::vector<BYTE> bad = redFrame(code, std::max<std::size_t>(size, 1));
      TVideoImageTestPeer::Unpack(image_, std::int32_t(size), bad.data());
      EXPECT_TRUE(image_.ImageUnpacked());
      EXPECT_TRUE(markShown(Bitmap()));
    }
  }
}

// 2^31 - 1 bytes, as a frame message could claim: the size alone decides, and nothing of the
// frame is read (the pages are reserved, never backed, and would fault if copied on a
// machine without the memory).
TEST_F(BadFramesTest, AbsurdFrameSizeIsMarkedWithoutReadingTheFrame) {
  constexpr std::size_t kAbsurd = 0x7FFFFFFF;
  void* frame =
      mmap(nullptr, kAbsurd, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(frame, MAP_FAILED);
  for (DWORD code : kUncompressed) {
    SetStream(code);
    Unpack(redFrame(code, std::size_t(expectedSize(code))));
    TVideoImageTestPeer::Unpack(image_, std::int32_t(kAbsurd), static_cast<BYTE*>(frame));
    EXPECT_TRUE(image_.ImageUnpacked());
    EXPECT_TRUE(markShown(Bitmap()));
  }
  munmap(frame, kAbsurd);
}

struct JpegCase {
  const char* name;
  std::vector<BYTE> (*make)();
  enum Outcome { kPicture, kMark, kEither } outcome;
};

std::vector<BYTE> whole() {
  return redJpeg();
}
std::vector<BYTE> truncated() {
  std::vector<BYTE> j = redJpeg();
  j.resize(j.size() / 2);
  return j;
}
std::vector<BYTE> garbageAfterEnd() {
  std::vector<BYTE> j = redJpeg();
  const std::size_t length = j.size();
  j.resize(length + 4096);
  j.resize(appendGarbageAfterEnd(j.data(), length, j.size()));
  return j;
}
std::vector<BYTE> huge() {
  std::vector<BYTE> j = redJpeg();
  declareHugePicture(j.data(), j.size());
  return j;
}
std::vector<BYTE> withRestarts() {
  return redJpeg(1);
}
// Restart markers renumbered out of order and one overwritten: the decoder resynchronises.
std::vector<BYTE> damagedRestarts() {
  std::vector<BYTE> j = redJpeg(1);
  int seen = 0;
  for (std::size_t i = 0; i + 1 < j.size(); ++i) {
    if (j[i] != 0xFF || j[i + 1] < 0xD0 || j[i + 1] > 0xD7) continue;
    if (seen == 1) j[i + 1] = 0xD5;
    if (seen == 3) j[i] = j[i + 1] = 0x00;
    ++seen;
  }
  return j;
}
std::vector<BYTE> withoutHuffmanTables() {
  std::vector<BYTE> j = redJpeg();
  j.resize(removeHuffmanTables(j.data(), j.size()));
  return j;
}
std::vector<BYTE> notAJpegAtAll() {
  return std::vector<BYTE>(5000, 0x5A);
}

class BadJpegTest : public BadFramesTest, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(BadJpegTest, ShowsThePictureOrTheMarkWithBoundedMemory) {
  SetStream(kMjpg);
  const std::vector<BYTE> frame = GetParam().make();
  const long peakBefore = peakResidentKb();
  Unpack(frame);
  switch (GetParam().outcome) {
    case JpegCase::kPicture:
      EXPECT_TRUE(redPicture(Bitmap()));
      EXPECT_FALSE(markShown(Bitmap()));
      break;
    case JpegCase::kMark:
      EXPECT_TRUE(markShown(Bitmap()));
      break;
    case JpegCase::kEither: {
      // What survives is drawn: at least the first rows are the picture, or the mark shows.
      const auto* top = static_cast<const BYTE*>(Bitmap().ScanLine(0));
      EXPECT_TRUE((top[2] >= 240 && top[1] <= 16 && top[0] <= 16) || markShown(Bitmap()));
      break;
    }
  }
  // A 65535 x 65535 header would need 12 GiB of pixels: it is refused before any is allocated.
  EXPECT_LT(peakResidentKb() - peakBefore, 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    CamerasSendThese, BadJpegTest,
    ::testing::Values(JpegCase{"Whole", whole, JpegCase::kPicture},
                      JpegCase{"Truncated", truncated, JpegCase::kEither},
                      JpegCase{"GarbageAfterEnd", garbageAfterEnd, JpegCase::kPicture},
                      JpegCase{"Declares65535x65535", huge, JpegCase::kMark},
                      JpegCase{"RestartInterval", withRestarts, JpegCase::kPicture},
                      JpegCase{"DamagedRestartMarkers", damagedRestarts, JpegCase::kEither},
                      JpegCase{"NoHuffmanTables", withoutHuffmanTables, JpegCase::kPicture},
                      JpegCase{"NotAJpeg", notAJpegAtAll, JpegCase::kMark}),
    [](const auto& info) { return std::string(info.param.name); });

// The virtual camera damages its frames in every way it can, one fault per frame in turn,
// while the video image object captures and fetches every picture: nothing crashes, frames go
// on arriving, and the faults real cameras commit harmlessly (garbage after the end marker, no
// Huffman tables) still show the camera's picture.
TEST(BadFramesCaptureTest, EveryFaultOfTheVirtualCameraShowsThePictureOrTheMark) {
  const std::vector<SampleFault> faults = {SampleFault::kNone,
                                           SampleFault::kWrongSize,
                                           SampleFault::kCorruptJpeg,
                                           SampleFault::kTruncatedJpeg,
                                           SampleFault::kGarbageAfterEnd,
                                           SampleFault::kHugeJpeg,
                                           SampleFault::kNoHuffmanTables,
                                           SampleFault::kEmpty};
  for (DWORD code : {kMjpg, kYuy2}) {
    SCOPED_TRACE(formatCodeName(makeVideoFormat(code, 320, 240, 0)));
    VirtualCameraConfig camera;
    camera.codes = {code};
    camera.sizes = {{320, 240}};
    camera.framesPerSecond = 120;
    camera.picture = [](std::uint64_t frame, int w, int h, std::uint8_t* rgb) {
      renderTestPictureRgb(w, h, frame, rgb);
    };
    camera.sampleFault = [&faults](std::uint64_t frame) { return faults[frame % faults.size()]; };
    camera.wrongSampleSize = 320 * 240 * 2 - 1;  // one byte short of a YUY2 frame
    ScopedDeviceProviders noRealCameras(DeviceProviderRank::kReal, {});
    ScopedVirtualCameras cameras({camera});

    TVideoImage image;
    TBitmap picture;
    std::vector<std::uint8_t> rgb;
    std::set<SampleFault> shown;  // faults whose frame showed the camera's picture
    int frames = 0, unreadable = 0;
    image.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
      ++frames;
      image.GetBitmap(&picture);
      rgb.assign(std::size_t(picture.Width()) * picture.Height() * 3, 0);
      for (int y = 0; y < picture.Height(); ++y) {
        const auto* row = static_cast<const BYTE*>(picture.ScanLine(y));
        for (int x = 0; x < picture.Width(); ++x)
          for (int c = 0; c < 3; ++c)
            rgb[(std::size_t(y) * picture.Width() + x) * 3 + c] = row[3 * x + 2 - c];
      }
      // A mark, or a damaged picture, hides the frame number.
      if (std::optional<std::uint32_t> n =
              readRgbFrameCounter(picture.Width(), picture.Height(), rgb.data()))
        shown.insert(faults[*n % faults.size()]);
      else
        ++unreadable;
    });
    ASSERT_EQ(image.VideoStart(u"#1"), 0);
    ASSERT_TRUE(processEventsUntil([&] { return frames >= 80; }, 20000)) << frames << " frames";
    image.VideoStop();
    EXPECT_GT(unreadable, 0);
    EXPECT_TRUE(shown.count(SampleFault::kNone));
    if (code == kMjpg) {
      EXPECT_TRUE(shown.count(SampleFault::kGarbageAfterEnd));
      EXPECT_TRUE(shown.count(SampleFault::kNoHuffmanTables));
      EXPECT_FALSE(shown.count(SampleFault::kHugeJpeg));
    } else {
      EXPECT_FALSE(shown.count(SampleFault::kWrongSize));
    }
  }
}

}  // namespace
