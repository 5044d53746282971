// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tests of the virtual camera: its capabilities, controls, property set, pacing and faults,
// through the device source and through its capture filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/dshow/device/capture_filter.h"
#include "platform/dshow/virtual_camera/photo_picture.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/jpeg/jpeg_codec.h"
#include "tests/support/environment_variable.h"
#include "tests/support/qt_wait.h"
#include "tests/support/virtual_camera_graph.h"

namespace {

// A source opened directly, with one frame buffer.
struct Camera {
  // Opening does not start the stream: each test calls startStreaming() itself before it asks for
  // a frame, so it can change controls or interrupt at a chosen moment.
  explicit Camera(const VirtualCameraConfig& config) : source(openVirtualCamera(config)) {}

  // Waits for one frame and leaves its bytes in `buffer`. The size is read from the current format
  // at each call, so the buffer fits whatever format the source is in, and the caller gets the
  // status, length, reported size and capture time back.
  FrameResult next() {
    const VideoFormat f = source->currentFormat();
    // Refilled before every wait, so bytes the source did not write read as 0xCD instead of as
    // leftovers of the previous frame. The Motion JPEG test depends on this when it looks just
    // past the frame.
    buffer.assign(f.imageSize, 0xCD);
    return source->waitFrame(buffer.data(), buffer.size());
  }

  std::unique_ptr<DeviceSource> source;
  // Holds one frame at a time: the next call to next() overwrites it, so a test that needs an
  // earlier frame must copy it first.
  std::vector<BYTE> buffer;
};

// The opened source is handed straight to the filter, so a test that also wants to drive the
// source has to reach it through filter->source().
ComPtr<CaptureFilter> makeFilter(const VirtualCameraConfig& config) {
  return makeComObject<CaptureFilter>(openVirtualCamera(config));
}

// Walks the capability list in its expected order, codes outside and sizes inside, so the order is
// part of what is tested. Index 12, for example, must be kRgb24 (third code, 2 * 5) at 1280 x 720
// (third size, + 2).
TEST(VirtualCamera, OffersEveryCodeAtEverySizeAsVideoInfoMediaTypes) {
  auto filter = makeFilter(VirtualCameraConfig{});
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, filter->GetNumberOfCapabilities(&count, &size));
  // 8 codes times 5 sizes.
  EXPECT_EQ(40, count);
  EXPECT_EQ(int(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
  int seen = 0;
  for (DWORD code : {kYuy2, kMjpg, kRgb24, kI420, kIyuv, kYv12, kYunv, kYuyv}) {
    for (SIZE s :
         {SIZE{640, 480}, SIZE{320, 240}, SIZE{1280, 720}, SIZE{1920, 1080}, SIZE{3840, 2160}}) {
      SCOPED_TRACE(seen);
      AM_MEDIA_TYPE* mt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps;
      // The index moves on with each call, so after both loops it has covered 0 to 39. A failure
      // ends the test here, because the lines below read through `mt`.
      ASSERT_EQ(S_OK, filter->GetStreamCaps(seen++, &mt, reinterpret_cast<BYTE*>(&caps)));
      EXPECT_EQ(MEDIATYPE_Video, mt->majortype);
      EXPECT_EQ(FORMAT_VideoInfo, mt->formattype);
      // Checked with ASSERT because the format block is read as a VIDEOINFOHEADER next; a shorter
      // block would be read past its end.
      ASSERT_EQ(sizeof(VIDEOINFOHEADER), mt->cbFormat);
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
      const BITMAPINFOHEADER& bih = vih->bmiHeader;
      const DWORD pixels = DWORD(s.cx * s.cy);
      EXPECT_EQ(s.cx, bih.biWidth);
      EXPECT_EQ(s.cy, bih.biHeight);  // positive: RGB is bottom-up
      EXPECT_EQ(code, bih.biCompression);
      // DirectShow counts time in units of 100 ns, so 333333 is 33.3 ms a frame, or 30 frames per
      // second.
      EXPECT_EQ(333333, vih->AvgTimePerFrame);
      // RGB has a subtype GUID of its own, while the other codes get one built from the code.
      // Three bytes a pixel needs no row padding here, since each of the five widths times 3 is
      // already a multiple of 4 (320 * 3 = 960).
      if (code == kRgb24) {
        EXPECT_EQ(MEDIASUBTYPE_RGB24, mt->subtype);
        EXPECT_EQ(24, bih.biBitCount);
        EXPECT_EQ(pixels * 3, bih.biSizeImage);
      } else {
        EXPECT_EQ(fourCCSubtype(code), mt->subtype);
        // At 640 x 480, 307200 pixels, the packed 4:2:2 codes take 614400 bytes and the planar
        // 4:2:0 ones 460800. Motion JPEG frames vary in length, so its figure is room for a frame
        // and not the length of one.
        const DWORD expected = code == kMjpg                                       ? pixels * 2
                               : (code == kYuy2 || code == kYunv || code == kYuyv) ? pixels * 2
                                                                                   : pixels * 3 / 2;
        EXPECT_EQ(expected, bih.biSizeImage);
      }
      EXPECT_EQ(bih.biSizeImage, mt->lSampleSize);
      EXPECT_EQ(FORMAT_VideoInfo, caps.guid);
      EXPECT_EQ(s.cx, caps.InputSize.cx);
      EXPECT_EQ(s.cy, caps.InputSize.cy);
      EXPECT_EQ(s.cx, caps.MaxOutputSize.cx);
      EXPECT_EQ(333333, caps.MinFrameInterval);
      // The caller owns the media type that GetStreamCaps returns, format block included, so each
      // round frees its own.
      DeleteMediaType(mt);
    }
  }
  AM_MEDIA_TYPE* mt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps;
  // `count` is one past the last index. The end of the list is S_FALSE, which is a success code to
  // SUCCEEDED(), so callers must compare with S_OK; `mt` stays null and there is nothing to free.
  EXPECT_EQ(S_FALSE, filter->GetStreamCaps(count, &mt, reinterpret_cast<BYTE*>(&caps)));
  EXPECT_EQ(nullptr, mt);
}

// One bad entry must not end an enumeration: index 2 fails while 0, 1 and 3 are still read. The
// same configuration sets the rate to 0, which has to show up as a minimum frame interval of 0
// rather than as a division by zero.
TEST(VirtualCamera, UnreadableCapabilityFailsAloneAndTheFastRateIsUnthrottled) {
  VirtualCameraConfig config;
  config.unreadableCapability = 2;
  config.framesPerSecond = 0;
  auto filter = makeFilter(config);
  for (int i = 0; i < 4; ++i) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    HRESULT hr = filter->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps));
    // The failing call hands out no media type, so only the other branch has one to delete.
    if (i == 2) {
      EXPECT_EQ(E_FAIL, hr);
      EXPECT_EQ(nullptr, mt);
    } else {
      ASSERT_EQ(S_OK, hr);
      EXPECT_EQ(0, caps.MinFrameInterval);
      DeleteMediaType(mt);
    }
  }
}

TEST(VirtualCamera, AmplifierRangesDefaultsAndFlags) {
  auto filter = makeFilter(VirtualCameraConfig{});
  ComPtr<IAMVideoProcAmp> amp;
  // The control interface is asked for from the filter's IBaseFilter, the way an application
  // holding the filter would get it.
  ASSERT_EQ(S_OK, ComPtr<IBaseFilter>(filter.Get()).As(amp));
  LONG min, max, step, def, caps;
  ASSERT_EQ(S_OK, amp->GetRange(VideoProcAmp_Brightness, &min, &max, &step, &def, &caps));
  EXPECT_EQ(-64, min);
  EXPECT_EQ(64, max);
  EXPECT_EQ(1, step);
  EXPECT_EQ(0, def);
  // The range reports both modes as possible, but a Set must choose one of them, as the rejected
  // value 3 below shows.
  EXPECT_EQ(VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual, caps);
  LONG value, flags;
  // Gain has not been set yet, so this reads its starting mode.
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Gain, &value, &flags));
  EXPECT_EQ(VideoProcAmp_Flags_Auto, flags);

  EXPECT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, 5, VideoProcAmp_Flags_Manual));
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Brightness, &value, &flags));
  EXPECT_EQ(5, value);
  EXPECT_EQ(VideoProcAmp_Flags_Manual, flags);
  // One above the maximum of 64: the value is refused, not clamped to the range.
  EXPECT_EQ(E_INVALIDARG, amp->Set(VideoProcAmp_Brightness, 65, VideoProcAmp_Flags_Manual));
  EXPECT_EQ(E_INVALIDARG, amp->Set(VideoProcAmp_Contrast, 50, VideoProcAmp_Flags_Auto))
      << "contrast has no automatic mode";
  // 3 is the automatic and manual flags together (1 | 2).
  EXPECT_EQ(E_INVALIDARG, amp->Set(VideoProcAmp_Brightness, 0, 3));
  // A property the camera lacks gets a different error from a bad value, for reading its range and
  // for setting it alike.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            amp->GetRange(VideoProcAmp_Sharpness, &min, &max, &step, &def, &caps));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, amp->Set(VideoProcAmp_Gamma, 1, VideoProcAmp_Flags_Manual));
  // Brightness is still the 5 set above, although a value out of range and a bad flag combination
  // were tried on it since.
  ASSERT_EQ(S_OK, amp->Get(VideoProcAmp_Brightness, &value, &flags));
  EXPECT_EQ(5, value) << "failed sets change nothing";
}

TEST(VirtualCamera, BrightnessShiftsTheLumaOfTheFramesItSends) {
  VirtualCameraConfig config = oneFormatCamera(kYuy2, 320, 240);
  Camera cam(config);
  // The first frame, number 0, is taken before the control changes, so the next one shows that a
  // change takes effect on a running stream without a restart.
  ASSERT_EQ(S_OK, cam.source->startStreaming());
  ASSERT_EQ(FrameStatus::kFrame, cam.next().status);
  std::vector<BYTE> before = cam.buffer;
  ASSERT_EQ(S_OK, cam.source->setProcAmp(VideoProcAmp_Brightness, 20, VideoProcAmp_Flags_Manual));
  ASSERT_EQ(FrameStatus::kFrame, cam.next().status);
  // Frame 1 with brightness 20 against frame 1 drawn without it.
  const VideoFormat f = cam.source->currentFormat();
  std::vector<BYTE> plain(f.imageSize);
  renderTestFrame(f, 1, 0, plain.data());
  // YUY2 stores two bytes a pixel, so row 100 starts at byte 64000. Luma lies at the even offsets
  // and chroma at the odd ones, hence the step of 2 in the loop.
  const std::size_t row = 100 * 320 * 2;
  int raised = 0;
  for (std::size_t i = row; i < row + 320 * 2; i += 2) {  // luma bytes of one bar row
    // The shift saturates: a luma of 250 becomes 255 and does not wrap to 14.
    EXPECT_EQ(std::min(255, plain[i] + 20), cam.buffer[i]);
    raised += cam.buffer[i] != plain[i];
    EXPECT_EQ(plain[i + 1], cam.buffer[i + 1]) << "chroma unchanged";
  }
  // Without this the loop would also pass on a row that is already 255 throughout, where
  // brightness has no effect to see.
  EXPECT_GT(raised, 0);
  cam.source->stopStreaming();
}

TEST(VirtualCamera, MotionJpegFramesCycleThroughEncodedPictures) {
  Camera cam(oneFormatCamera(kMjpg, 320, 240));
  ASSERT_EQ(S_OK, cam.source->startStreaming());
  // Two frames more than the cycle, so the counter is seen to wrap: frame kJpegCycle shows 0 again
  // and the one after it shows 1.
  for (std::uint32_t n = 0; n < kJpegCycle + 2; ++n) {
    FrameResult r = cam.next();
    ASSERT_EQ(FrameStatus::kFrame, r.status);
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    // The limit is exactly the picture's pixel count, and kFail makes damaged data an error, so
    // each frame has to be a complete JPEG.
    ASSERT_TRUE(decodeJpeg(cam.buffer.data(), r.length, 320 * 240, JpegPixelOrder::kRgb,
                           JpegDamage::kFail, &w, &h, &rgb, &error))
        << error;
    EXPECT_EQ(n % kJpegCycle, readRgbFrameCounter(w, h, rgb.data()));
    // A restart marker after each of the 15 MCU rows of 16 pixels but the last, numbered
    // 0..7 in turn, as webcams send them.
    std::vector<int> restarts;
    // Entropy-coded data puts a zero byte after each 0xFF that is data, so in the scan a pair FF
    // D0 to FF D7 is a restart marker.
    for (std::size_t i = 0; i + 1 < r.length; ++i)
      if (cam.buffer[i] == 0xFF && cam.buffer[i + 1] >= 0xD0 && cam.buffer[i + 1] <= 0xD7)
        restarts.push_back(cam.buffer[i + 1] - 0xD0);
    ASSERT_EQ(14u, restarts.size());
    for (std::size_t k = 0; k < restarts.size(); ++k)
      EXPECT_EQ(int(k % 8), restarts[k]);
    // Past the frame the buffer keeps what was there: never uninitialised, never the frame.
    EXPECT_EQ(0xCD, cam.buffer[r.length]);
  }
}

TEST(VirtualCamera, PropertySetCountsFramesAndSeeksTheNextOne) {
  VirtualCameraConfig config = oneFormatCamera(kI420, 320, 240);
  auto filter = makeFilter(config);
  ComPtr<IKsPropertySet> props;
  ASSERT_EQ(S_OK, ComPtr<IBaseFilter>(filter.Get()).As(props));
  DWORD support = 0;
  ASSERT_EQ(S_OK, props->QuerySupported(PROPSETID_TarneloVirtualCamera, kVirtualCameraNextFrame,
                                        &support));
  EXPECT_EQ(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET, support);

  // Set before streaming starts: the frames then carry 1000, 1001 and 1002. All three go into the
  // same buffer, so the counter read afterwards is that of the third.
  DWORD next = 1000;
  ASSERT_EQ(S_OK, props->Set(PROPSETID_TarneloVirtualCamera, kVirtualCameraNextFrame, nullptr, 0,
                             &next, sizeof(next)));
  // The source is driven by hand, without a graph, while the filter keeps owning it. The property
  // set must therefore see the frames taken this way.
  DeviceSource& source = filter->source();
  std::vector<BYTE> buffer(source.currentFormat().imageSize);
  source.startStreaming();
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(FrameStatus::kFrame, source.waitFrame(buffer.data(), buffer.size()).status);
  EXPECT_EQ(1002u, readTestFrameCounter(source.currentFormat(), buffer.data(), buffer.size()));

  DWORD delivered = 0, returned = 0;
  ASSERT_EQ(S_OK, props->Get(PROPSETID_TarneloVirtualCamera, kVirtualCameraFramesDelivered, nullptr,
                             0, &delivered, sizeof(delivered), &returned));
  // Counts the frames handed out since the start, so seeking to 1000 does not add to it.
  EXPECT_EQ(3u, delivered);
  EXPECT_EQ(sizeof(DWORD), returned);
  // The count can be read but not set. The refusal names the property, whereas an unknown property
  // set, tested next, has an error of its own.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            props->Set(PROPSETID_TarneloVirtualCamera, kVirtualCameraFramesDelivered, nullptr, 0,
                       &delivered, sizeof(delivered)));
  // The filter does not know the pin property set; the output pin below is the object that answers
  // it.
  EXPECT_EQ(E_PROP_SET_UNSUPPORTED,
            props->Get(AMPROPSETID_Pin, 0, nullptr, 0, &delivered, sizeof(delivered), &returned));

  // The capture pin answers its category.
  ComPtr<IKsPropertySet> pinProps;
  ASSERT_EQ(S_OK, firstPin(filter.Get(), PINDIR_OUTPUT).As(pinProps));
  GUID category = GUID_NULL;
  ASSERT_EQ(S_OK, pinProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                sizeof(category), &returned));
  EXPECT_EQ(PIN_CATEGORY_CAPTURE, category);
}

// A camera that is lost must stay so: after 2 frames the third wait reports the loss, and stopping
// and starting again neither brings the device back nor restarts the count.
TEST(VirtualCamera, LostAfterNFramesStaysLost) {
  VirtualCameraConfig config = oneFormatCamera(kYuy2, 320, 240);
  config.lostAfterFrames = 2;
  Camera cam(config);
  cam.source->startStreaming();
  EXPECT_EQ(FrameStatus::kFrame, cam.next().status);
  EXPECT_EQ(FrameStatus::kFrame, cam.next().status);
  EXPECT_EQ(FrameStatus::kDeviceLost, cam.next().status);
  cam.source->stopStreaming();
  cam.source->startStreaming();
  EXPECT_EQ(FrameStatus::kDeviceLost, cam.next().status);
}

// The interrupt comes before any wait has begun, and it must not be missed for that. It also holds
// for the second wait, until startStreaming() clears it, here without a stop in between.
TEST(VirtualCamera, InterruptEndsAWaitUntilTheNextStart) {
  Camera cam(oneFormatCamera(kYuy2, 320, 240, 30));
  cam.source->startStreaming();
  cam.source->interrupt();
  EXPECT_EQ(FrameStatus::kInterrupted, cam.next().status);
  EXPECT_EQ(FrameStatus::kInterrupted, cam.next().status);
  cam.source->startStreaming();
  EXPECT_EQ(FrameStatus::kFrame, cam.next().status);
}

TEST(VirtualCamera, EachFrameCarriesTheTimeItWasMade) {
  Camera cam(oneFormatCamera(kYuy2, 64, 48));
  ASSERT_EQ(S_OK, cam.source->startStreaming());
  // Starting from 0 means the first frame needs only a positive time; each later one must be
  // strictly newer than the one before.
  std::int64_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    // Both clock readings surround the wait, so a frame stamped before the call, or with a time
    // planned for later, falls outside them.
    const std::int64_t before = monotonicMicroseconds();
    const FrameResult r = cam.next();
    const std::int64_t after = monotonicMicroseconds();
    ASSERT_EQ(FrameStatus::kFrame, r.status);
    EXPECT_GE(r.captureTime, before);
    EXPECT_LE(r.captureTime, after);
    EXPECT_GT(r.captureTime, previous);
    previous = r.captureTime;
  }
}

TEST(VirtualCamera, CustomPictureIsConvertedToTheFormat) {
  VirtualCameraConfig config = oneFormatCamera(kRgb24, 64, 48);
  // Red carries the frame number, to show which frame was drawn, while green and blue are fixed.
  // Every pixel is the same, so the checks below do not depend on whether the bitmap is stored
  // top-down or bottom-up.
  config.picture = [](std::uint64_t frame, int w, int h, std::uint8_t* rgb) {
    for (int i = 0; i < w * h; ++i) {
      rgb[3 * i] = std::uint8_t(frame);
      rgb[3 * i + 1] = 100;
      rgb[3 * i + 2] = 200;
    }
  };
  Camera cam(config);
  cam.source->startStreaming();
  cam.next();
  // Overwrites frame 0. RGB24 in a bitmap is stored as blue, green, red, the reverse of what the
  // callback writes.
  cam.next();
  EXPECT_EQ(200, cam.buffer[0]);  // blue
  EXPECT_EQ(100, cam.buffer[1]);  // green
  EXPECT_EQ(1, cam.buffer[2]);    // red: frame 1
}

// Numbered cameras showing the photograph show one each: the first the photograph itself, the
// others changed from it, all with its frame counters where they were.
TEST(VirtualCamera, EveryNumberedCameraShowsAPhotographOfItsOwn) {
  constexpr int kW = 64, kH = 48;
  constexpr std::size_t kRowBytes = kW * 3;
  // Both variables have to be in place before the list is read from the environment.
  EnvironmentVariable cameras("TARNELO_VIRTUAL_CAMERA", "4");
  EnvironmentVariable picture("TARNELO_VIRTUAL_CAMERA_PICTURE", "photo");
  const std::vector<VirtualCameraConfig> listed = virtualCamerasFromEnvironment();
  ASSERT_EQ(listed.size(), 4u);
  std::vector<std::uint8_t> photo(kRowBytes * kH);
  // The frame number 7 is used for the reference and for every camera, since the counters drawn in
  // the picture depend on it.
  renderPhotoPictureRgb(7, kW, kH, photo.data());
  std::vector<std::vector<std::uint8_t>> shown;
  for (const VirtualCameraConfig& config : listed) {
    ASSERT_TRUE(config.picture);
    std::vector<std::uint8_t> rgb(photo.size());
    config.picture(7, kW, kH, rgb.data());
    SCOPED_TRACE(testing::Message() << "camera " << shown.size() + 1);
    // The size in bytes of the rows that hold a counter. The same number of rows is compared at
    // the top and at the bottom of the picture, 192 bytes each.
    const std::size_t counter = kRowBytes * kCounterRows;
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.begin() + counter, photo.begin()));
    EXPECT_TRUE(std::equal(rgb.end() - counter, rgb.end(), photo.end() - counter));
    shown.push_back(std::move(rgb));
  }
  // With the first camera equal to the photograph, the pairwise comparison below also proves that
  // the other three differ from it. Four cameras make six pairs.
  EXPECT_EQ(shown[0], photo);
  for (std::size_t a = 0; a < shown.size(); ++a)
    for (std::size_t b = a + 1; b < shown.size(); ++b)
      EXPECT_NE(shown[a], shown[b]) << "cameras " << a + 1 << " and " << b + 1;
}

struct FaultCase {
  SampleFault fault;
  // The stream format to run the fault in: the JPEG faults need a Motion JPEG stream to act on.
  DWORD code;
  // Becomes the end of the test's name, so it must be unique and made of letters and digits.
  const char* name;
};

class VirtualCameraFaults : public ::testing::TestWithParam<FaultCase> {};

// JPEG markers: start of frame (baseline), Huffman table, start of scan.
const std::array<BYTE, 2> kSof0 = {0xFF, 0xC0};
const std::array<BYTE, 2> kDht = {0xFF, 0xC4};
const std::array<BYTE, 2> kSos = {0xFF, 0xDA};

// Runs an intact camera beside the faulty one and takes a frame from each in turn. The two must
// stay in step, because the faulty frame is judged by comparing it with the intact frame of the
// same number.
TEST_P(VirtualCameraFaults, OnlyTheChosenFrameIsFaulty) {
  VirtualCameraConfig config = oneFormatCamera(GetParam().code, 320, 240);
  const SampleFault fault = GetParam().fault;
  config.sampleFault = [fault](std::uint64_t frame) {
    return frame == 1 ? fault : SampleFault::kNone;
  };
  config.wrongSampleSize = 1000;
  Camera intact(oneFormatCamera(GetParam().code, 320, 240));
  Camera cam(config);
  intact.source->startStreaming();
  cam.source->startStreaming();
  // Frame 0 has no fault; a reported size of -1 marks a frame whose size is not overridden.
  FrameResult good0 = intact.next();
  FrameResult r0 = cam.next();
  EXPECT_EQ(good0.length, r0.length);
  EXPECT_EQ(-1, r0.reportedSize);
  FrameResult good = intact.next();
  FrameResult r = cam.next();
  ASSERT_EQ(FrameStatus::kFrame, r.status);
  switch (fault) {
    // An empty sample still arrives as a frame, and its reported size is 0, distinct from the -1
    // of a normal one.
    case SampleFault::kEmpty:
      EXPECT_EQ(0u, r.length);
      EXPECT_EQ(0, r.reportedSize);
      break;
    case SampleFault::kWrongSize:
      EXPECT_EQ(1000, r.reportedSize);
      EXPECT_EQ(1000u, r.length);
      break;
    // The damage may not touch the first 64 bytes nor the length. Both buffers had the same size
    // and fill, so untouched bytes behind the frames do not make them differ.
    case SampleFault::kCorruptJpeg: {
      EXPECT_EQ(good.length, r.length);
      EXPECT_TRUE(std::equal(cam.buffer.begin(), cam.buffer.begin() + 64, intact.buffer.begin()))
          << "header intact";
      EXPECT_NE(intact.buffer, cam.buffer);
      break;
    }
    // Half the length, rounded down, with zeros where the rest of the intact frame would have
    // been.
    case SampleFault::kTruncatedJpeg:
      EXPECT_EQ(good.length / 2, r.length);
      EXPECT_TRUE(
          std::equal(cam.buffer.begin(), cam.buffer.begin() + r.length, intact.buffer.begin()));
      EXPECT_TRUE(std::all_of(cam.buffer.begin() + r.length, cam.buffer.begin() + good.length,
                              [](BYTE b) { return b == 0; }));
      break;
    case SampleFault::kGarbageAfterEnd:
      ASSERT_GT(r.length, good.length);
      EXPECT_TRUE(
          std::equal(cam.buffer.begin(), cam.buffer.begin() + good.length, intact.buffer.begin()));
      EXPECT_TRUE(std::none_of(cam.buffer.begin() + good.length, cam.buffer.begin() + r.length,
                               [](BYTE b) { return b == 0xFF; }))
          << "no marker after the end";
      break;
    // The segment starts with the marker (2 bytes), its length (2) and the sample precision (1),
    // so bytes 5 to 8 are the height and then the width.
    case SampleFault::kHugeJpeg: {
      EXPECT_EQ(good.length, r.length);
      const auto sof =
          std::search(cam.buffer.begin(), cam.buffer.end(), kSof0.begin(), kSof0.end());
      ASSERT_NE(cam.buffer.end(), sof);
      EXPECT_TRUE(std::all_of(sof + 5, sof + 9, [](BYTE b) { return b == 0xFF; }))
          << "65535 x 65535";
      break;
    }
    // The search stops at the frame's length, so older buffer content cannot match. The scan must
    // still be there, and the intact frame must contain a table, or its absence from the faulty
    // one would prove nothing.
    case SampleFault::kNoHuffmanTables: {
      EXPECT_LT(r.length, good.length);
      const auto end = cam.buffer.begin() + r.length;
      EXPECT_EQ(end, std::search(cam.buffer.begin(), end, kDht.begin(), kDht.end()));
      EXPECT_NE(end, std::search(cam.buffer.begin(), end, kSos.begin(), kSos.end()));
      const auto goodEnd = intact.buffer.begin() + good.length;
      EXPECT_NE(goodEnd, std::search(intact.buffer.begin(), goodEnd, kDht.begin(), kDht.end()));
      break;
    }
    case SampleFault::kNone:
      break;
  }
  // Frame 2 is normal again, so the fault did not carry over.
  EXPECT_EQ(-1, cam.next().reportedSize);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VirtualCameraFaults,
    ::testing::Values(FaultCase{SampleFault::kEmpty, kYuy2, "EmptyYuy2"},
                      FaultCase{SampleFault::kWrongSize, kYuy2, "WrongSizeYuy2"},
                      FaultCase{SampleFault::kCorruptJpeg, kMjpg, "CorruptMjpg"},
                      FaultCase{SampleFault::kTruncatedJpeg, kMjpg, "TruncatedMjpg"},
                      FaultCase{SampleFault::kGarbageAfterEnd, kMjpg, "GarbageAfterEndMjpg"},
                      FaultCase{SampleFault::kHugeJpeg, kMjpg, "HugeMjpg"},
                      FaultCase{SampleFault::kNoHuffmanTables, kMjpg, "NoHuffmanTablesMjpg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualCamera, FaultySamplesReachTheGrabberWithTheirSizes) {
  VirtualCameraConfig config = oneFormatCamera(kYuy2, 320, 240);
  config.sampleFault = [](std::uint64_t frame) {
    return frame == 1   ? SampleFault::kEmpty
           : frame == 2 ? SampleFault::kWrongSize
                        : SampleFault::kNone;
  };
  config.wrongSampleSize = 4321;
  // Losing the device after 4 frames caps the samples, so exactly 4 can be expected even if Stop()
  // comes late.
  config.lostAfterFrames = 4;
  // Declared before the graph, which needs the configured camera to be there when it is built.
  ScopedVirtualCameras cameras({config});
  HandBuiltGraph g;
  ASSERT_EQ(S_OK, g.build());
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_TRUE(processEventsUntil([&] { return g.callback->count() >= 4; }));
  // Stopped before the samples are read, so the list is no longer growing. Sample i is frame i: 0
  // and 3 are whole, 1 is empty and 2 has the wrong size.
  g.control->Stop();
  auto samples = g.callback->samples();
  ASSERT_EQ(4u, samples.size());
  EXPECT_EQ(320 * 240 * 2, samples[0].size);
  EXPECT_EQ(0, samples[1].size);
  EXPECT_EQ(0, samples[1].length);
  EXPECT_EQ(4321, samples[2].size);
  EXPECT_EQ(320 * 240 * 2, samples[3].size);
}

}  // namespace
