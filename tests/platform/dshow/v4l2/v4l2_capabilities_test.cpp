// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4L2 formats, frame sizes and frame intervals as capabilities and media types.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/com/com_api.h"
#include "platform/dshow/v4l2/v4l2_capabilities.h"
#include "platform/dshow/v4l2/v4l2_formats.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

// The capabilities of one fake device made of `formats`.
std::vector<V4l2Capability> capabilities(std::vector<FakeV4l2Format> formats) {
  // Each call builds a fresh kernel with a single device, so no descriptor, format or earlier
  // enumeration carries over from one case to the next.
  auto kernel = std::make_shared<FakeV4l2Kernel>();
  FakeV4l2DeviceConfig config;
  config.formats = std::move(formats);
  kernel->addDevice("video0", config);
  const int fd = kernel->open("/dev/video0", 0);
  // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
  // returning a vector cannot do.
  EXPECT_GE(fd, 0);
  auto caps = enumerateV4l2Capabilities(*kernel, fd);
  // The descriptor is closed before the list is handed back, so the tests judge what the
  // enumeration recorded and cannot ask the device again.
  kernel->close(fd);
  return caps;
}

// Pairs stay in listed order and duplicates are kept, so one comparison checks which sizes are
// offered, how many times and in what order.
std::vector<std::pair<LONG, LONG>> sizes(const std::vector<V4l2Capability>& caps) {
  std::vector<std::pair<LONG, LONG>> sizes;
  for (const auto& c : caps)
    sizes.emplace_back(c.capability.format.width, c.capability.format.height);
  return sizes;
}

// One row per pixel format: what the device announces on the left, what the media type must say
// about it on the right.
struct Mapping {
  const char* name;
  std::uint32_t pixelFormat;
  GUID subtype;
  DWORD compression;
  WORD bitCount;
  DWORD imageSize;  // at 64x48
};

TEST(V4l2Capabilities, PixelFormatsBecomeVideoInfoMediaTypes) {
  // At 64x48 the packed 4:2:2 formats take 6144 bytes, the 4:2:0 ones 4608 and the RGB ones 9216.
  // An RGB row is 192 bytes, already a multiple of four, so these rows show nothing about row
  // padding. Motion-JPEG has no fixed frame size; its 6144 bytes are two per pixel although its
  // bit count says 24.
  const Mapping mappings[] = {
      {"YUYV", V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16,
       64 * 48 * 2},
      {"YU12", V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12,
       64 * 48 * 3 / 2},
      {"YV12", V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12, MAKEFOURCC('Y', 'V', '1', '2'), 12,
       64 * 48 * 3 / 2},
      {"MJPG", V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, MAKEFOURCC('M', 'J', 'P', 'G'), 24,
       64 * 48 * 2},
      {"JPEG", V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG, MAKEFOURCC('M', 'J', 'P', 'G'), 24,
       64 * 48 * 2},
      {"RGB24", V4L2_PIX_FMT_RGB24, MEDIASUBTYPE_RGB24, BI_RGB, 24, 64 * 3 * 48},
      {"BGR24", V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24, BI_RGB, 24, 64 * 3 * 48},
      // Formats the source repacks are offered as the format they become.
      {"UYVY", V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16,
       64 * 48 * 2},
      {"YVYU", V4L2_PIX_FMT_YVYU, MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16,
       64 * 48 * 2},
      {"NV12", V4L2_PIX_FMT_NV12, MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12,
       64 * 48 * 3 / 2},
      {"NV21", V4L2_PIX_FMT_NV21, MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12,
       64 * 48 * 3 / 2},
      {"GREY", V4L2_PIX_FMT_GREY, MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12,
       64 * 48 * 3 / 2},
      // Formats without a code of their own keep their FourCC; the driver gives the size.
      {"H264", V4L2_PIX_FMT_H264, fourCCSubtype(V4L2_PIX_FMT_H264), V4L2_PIX_FMT_H264, 16,
       64 * 48 * 2},
  };
  for (const Mapping& m : mappings) {
    SCOPED_TRACE(m.name);
    // One format at one size gives exactly one capability, which is why index 0 is enough below.
    const auto caps = capabilities({fakeFormat(m.pixelFormat, {{64, 48}})});
    ASSERT_EQ(1u, caps.size());
    // The capability keeps the device's own code even where the media type names another: for UYVY
    // this stays UYVY while the subtype below is YUY2. That leaves both known, what to ask the
    // driver for and what the application receives.
    EXPECT_EQ(m.pixelFormat, caps[0].pixelFormat);
    AM_MEDIA_TYPE* mt = createVideoMediaType(caps[0].capability.format);
    ASSERT_NE(nullptr, mt);
    EXPECT_EQ(MEDIATYPE_Video, mt->majortype);
    EXPECT_EQ(m.subtype, mt->subtype);
    EXPECT_EQ(FORMAT_VideoInfo, mt->formattype);
    // Checked before the copy, since memcpy reads a whole VIDEOINFOHEADER from the format block.
    ASSERT_EQ(sizeof(VIDEOINFOHEADER), mt->cbFormat);
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt->pbFormat, sizeof(vih));
    EXPECT_EQ(64, vih.bmiHeader.biWidth);
    EXPECT_EQ(48, vih.bmiHeader.biHeight);
    EXPECT_EQ(m.compression, vih.bmiHeader.biCompression);
    EXPECT_EQ(m.bitCount, vih.bmiHeader.biBitCount);
    EXPECT_EQ(m.imageSize, vih.bmiHeader.biSizeImage);
    EXPECT_EQ(m.imageSize, mt->lSampleSize);
    // Times are in units of 100 ns and rounded to the nearest one: 1/30 s is 333333.
    EXPECT_EQ(intervalFromFraction({1, 30}), vih.AvgTimePerFrame);
    // Frees the format block together with the structure; the header checked above is a copy.
    DeleteMediaType(mt);
  }
}

// Formats stay in the device's order, and sizes in theirs within each format. 640x480 appears
// twice because the two entries differ in format; entries 1 and 2 are checked because they lie on
// either side of the change from YUYV to MJPG.
TEST(V4l2Capabilities, FormatsAndDiscreteSizesKeepTheDevicesOrder) {
  const auto caps = capabilities({fakeFormat(V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}),
                                  fakeFormat(V4L2_PIX_FMT_MJPEG, {{1280, 720}, {640, 480}})});
  ASSERT_EQ(4u, caps.size());
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{640, 480}, {320, 240}, {1280, 720}, {640, 480}}),
            sizes(caps));
  EXPECT_EQ(kYuy2, caps[1].capability.format.compression);
  EXPECT_EQ(kMjpg, caps[2].capability.format.compression);
}

TEST(V4l2Capabilities, StepwiseSizesOfferTheCommonSizesOnTheirStepsAndTheLargest) {
  FakeV4l2Format f;
  f.pixelFormat = V4L2_PIX_FMT_YUYV;
  // Widths 160 + 16k up to 1008, heights 120 + 8k up to 600.
  f.sizeRange = v4l2_frmsize_stepwise{160, 1008, 16, 120, 600, 8};
  // A common size must lie on both steps. 848x480 does, as 160 + 16 * 43 and 120 + 8 * 45. 424x240
  // does not, since 264 is no multiple of 16, nor does 320x180, since 60 is no multiple of 8.
  // 1008x600 is there as the largest corner of the range.
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{160, 120},
                                                {176, 144},
                                                {320, 240},
                                                {352, 288},
                                                {640, 360},
                                                {640, 480},
                                                {800, 448},
                                                {800, 600},
                                                {848, 480},
                                                {1008, 600}}),
            sizes(capabilities({f})));
}

// With a step of one only the limits decide, so 320x180, 424x240 and 960x540 now appear, while
// 1024x768 is out because its height exceeds 720. The largest corner, 1280x720, is itself a common
// size and is listed once; the smallest, 1x1, is not offered.
TEST(V4l2Capabilities, ContinuousSizesOfferEveryCommonSizeInside) {
  FakeV4l2Format f;
  f.pixelFormat = V4L2_PIX_FMT_RGB24;
  f.sizeRange = v4l2_frmsize_stepwise{1, 1280, 1, 1, 720, 1};
  f.continuous = true;
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{160, 120},
                                                {176, 144},
                                                {320, 180},
                                                {320, 240},
                                                {352, 288},
                                                {424, 240},
                                                {640, 360},
                                                {640, 480},
                                                {800, 448},
                                                {800, 600},
                                                {848, 480},
                                                {960, 540},
                                                {1024, 576},
                                                {1280, 720}}),
            sizes(capabilities({f})));
}

TEST(V4l2Capabilities, WithoutSizeEnumerationTheSizesTheDriverTakesAreOffered) {
  FakeV4l2Format f = fakeFormat(V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}});
  f.noSizeEnumeration = true;
  // The smaller size is expected first although the format holds 640x480 first: without
  // enumeration the order does not come from the device's list.
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{320, 240}, {640, 480}}), sizes(capabilities({f})));
}

// All three times are in 100 ns units. The shortest interval is the highest rate, so min belongs
// to the fastest rate and max to the slowest.
struct IntervalCase {
  const char* name;
  std::vector<v4l2_fract> intervals;
  REFERENCE_TIME min, max, start;
};

TEST(V4l2Capabilities, FrameIntervalsGiveTheRangeAndAStartNearThirtyPerSecond) {
  // The start is the listed interval nearest to 333333. With 1/60 and 1/50 both are shorter, so
  // the longer one, 200000, is nearest; with 1/5 and 1/2 both are longer, so it is 2000000. In the
  // first case 1/30 comes last in the list, which shows that the position does not decide.
  const IntervalCase cases[] = {
      {"30 among others", {{1, 15}, {1, 60}, {1, 30}}, 166667, 666667, 333333},
      {"only faster than 30", {{1, 60}, {1, 50}}, 166667, 200000, 200000},
      {"only slower", {{1, 5}, {1, 2}}, 2000000, 5000000, 2000000},
      {"25 and 12.5", {{1, 25}, {2, 25}}, 400000, 800000, 400000},
      {"one", {{1001, 30000}}, 333667, 333667, 333667},
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeV4l2Format f = fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}});
    f.sizes[0].intervals = c.intervals;
    const auto caps = capabilities({f});
    ASSERT_EQ(1u, caps.size());
    EXPECT_EQ(c.min, caps[0].capability.minFrameInterval);
    EXPECT_EQ(c.max, caps[0].capability.maxFrameInterval);
    EXPECT_EQ(c.start, caps[0].capability.format.frameInterval);
    // The single intervals are kept beside the range, because a listed rate has to be chosen from
    // them later.
    EXPECT_EQ(c.intervals.size(), caps[0].intervals.size());
  }
}

// A range from 1/60 s to 1 s contains 333333, so the start is exactly that. The list of intervals
// stays empty, which is the difference from a device that names each rate.
TEST(V4l2Capabilities, StepwiseIntervalsGiveTheirRange) {
  FakeV4l2Format f = fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}});
  f.sizes[0].intervalRange = v4l2_frmival_stepwise{{1, 60}, {1, 1}, {1, 60}};
  const auto caps = capabilities({f});
  ASSERT_EQ(1u, caps.size());
  EXPECT_EQ(166667, caps[0].capability.minFrameInterval);
  EXPECT_EQ(10000000, caps[0].capability.maxFrameInterval);
  EXPECT_EQ(333333, caps[0].capability.format.frameInterval);
  EXPECT_TRUE(caps[0].intervals.empty());
  // A run asks for what it wants inside the range, and for the edge outside it.
  const v4l2_fract twenty = chooseFrameInterval(caps[0], 500000);
  // Compared as a time, so any fraction equal to 1/20 passes.
  EXPECT_EQ(500000, intervalFromFraction(twenty));
  // 1000 is far below the shortest interval, so the result is that edge, 1/60 s.
  EXPECT_EQ(166667, intervalFromFraction(chooseFrameInterval(caps[0], 1000)));
}

TEST(V4l2Capabilities, ListedIntervalsAreChosenByNearness) {
  FakeV4l2Format f = fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}});
  f.sizes[0].intervals = {{1, 30}, {1, 15}, {1, 5}};
  const auto caps = capabilities({f});
  ASSERT_EQ(1u, caps.size());
  // v4l2_fract is a plain C structure without a comparison, so the two numbers are compared as a
  // pair. The exact fraction matters here: it must be one the device listed.
  auto chosen = [&](REFERENCE_TIME t) {
    const v4l2_fract c = chooseFrameInterval(caps[0], t);
    return std::make_pair(c.numerator, c.denominator);
  };
  EXPECT_EQ(std::make_pair(1u, 30u), chosen(333333));
  // 400000 is 66667 away from 1/30 s and 266667 from 1/15 s; for 600000 the two distances are the
  // other way round.
  EXPECT_EQ(std::make_pair(1u, 30u), chosen(400000));
  EXPECT_EQ(std::make_pair(1u, 15u), chosen(600000));
  // Five seconds is longer than any listed interval, so the longest one is taken.
  EXPECT_EQ(std::make_pair(1u, 5u), chosen(50000000));
}

// Both formats become the RGB24 subtype, whose bytes run blue, green, red as in BGR24. At 64x48
// only BGR24 remains, whichever the device lists first; at 32x24 there is no BGR24, so RGB24
// stays. That makes two entries, told apart by width because their order may differ.
TEST(V4l2Capabilities, Bgr24TakesThePlaceOfRgb24AtTheSameSize) {
  for (bool rgbFirst : {true, false}) {
    SCOPED_TRACE(rgbFirst ? "RGB24 listed first" : "BGR24 listed first");
    FakeV4l2Format rgb = fakeFormat(V4L2_PIX_FMT_RGB24, {{64, 48}, {32, 24}});
    FakeV4l2Format bgr = fakeFormat(V4L2_PIX_FMT_BGR24, {{64, 48}});
    const auto caps = rgbFirst ? capabilities({rgb, bgr}) : capabilities({bgr, rgb});
    ASSERT_EQ(2u, caps.size());
    for (const auto& c : caps) {
      const bool big = c.capability.format.width == 64;
      EXPECT_EQ(big ? V4L2_PIX_FMT_BGR24 : V4L2_PIX_FMT_RGB24, c.pixelFormat);
    }
  }
}

// Both codes become the MJPG subtype, so listing both would offer the same mode twice.
TEST(V4l2Capabilities, MjpgIsKeptWhenTheDeviceAlsoOffersJpeg) {
  const auto caps = capabilities(
      {fakeFormat(V4L2_PIX_FMT_MJPEG, {{64, 48}}), fakeFormat(V4L2_PIX_FMT_JPEG, {{64, 48}})});
  ASSERT_EQ(1u, caps.size());
  EXPECT_EQ(V4L2_PIX_FMT_MJPEG, caps[0].pixelFormat);
}

TEST(V4l2Capabilities, YuvSizesThatDoNotSplitIntoPixelPairsAreLeftOut) {
  // Packed 4:2:2 shares chroma between two neighbours in a row only: an odd width is dropped, an
  // odd height is not.
  for (std::uint32_t packed : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YVYU}) {
    const auto caps = capabilities({fakeFormat(packed, {{63, 48}, {64, 47}})});
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{64, 47}}), sizes(caps)) << packed;
  }
  // 4:2:0 shares chroma across two rows as well, so both sides must be even. GREY has no chroma
  // itself but follows the rule because it is offered as I420.
  for (std::uint32_t planar :
       {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_NV21, V4L2_PIX_FMT_GREY}) {
    const auto caps = capabilities({fakeFormat(planar, {{63, 48}, {64, 47}, {64, 48}})});
    EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{64, 48}}), sizes(caps)) << planar;
  }
  // RGB has no shared samples, so odd sides are fine.
  const auto rgb = capabilities({fakeFormat(V4L2_PIX_FMT_RGB24, {{63, 47}})});
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{63, 47}}), sizes(rgb));
}

struct BoundsCase {
  const char* name;
  FakeV4l2Format format;
  std::vector<std::pair<LONG, LONG>> offered;
};

// A driver may announce any size and frame size: those beyond 16384 pixels a side or 256 MiB a
// frame are left out, the largest within them kept with their sizes computed in 64 bits.
TEST(V4l2Capabilities, SizesAndFrameSizesBeyondTheBoundsAreLeftOut) {
  FakeV4l2Format range;
  range.pixelFormat = V4L2_PIX_FMT_RGB24;
  range.sizeRange = v4l2_frmsize_stepwise{160, 32766, 2, 120, 32766, 2};
  FakeV4l2Format other = fakeFormat(v4l2_fourcc('A', 'B', 'C', 'D'), {{4096, 4096}, {64, 48}});
  other.rowPadding = 61440;  // 69632-byte rows: 4096 of them are 272 MiB, 48 are 3.2 MiB
  // YUYV at 16384x8192 is exactly 256 MiB and stays, as the bound is inclusive; two more rows
  // exceed it. 16386x2 is tiny in bytes but fails on its side alone. Motion-JPEG counts two bytes
  // per pixel: 16384x16384 would be 512 MiB, 8192x8192 is 128 MiB.
  const BoundsCase cases[] = {
      {"sides",
       fakeFormat(V4L2_PIX_FMT_YUYV,
                  {{20000, 20000}, {16386, 2}, {2, 16386}, {16384, 8192}, {16384, 8194}}),
       {{16384, 8192}}},
      {"a range up to 32766 x 32766",
       range,
       {{160, 120},   {176, 144},   {320, 180},   {320, 240},   {352, 288},   {424, 240},
        {640, 360},   {640, 480},   {800, 448},   {800, 600},   {848, 480},   {960, 540},
        {1024, 576},  {1024, 768},  {1280, 720},  {1280, 960},  {1280, 1024}, {1600, 900},
        {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {4096, 2160}}},
      {"Motion-JPEG's largest frame",
       fakeFormat(V4L2_PIX_FMT_MJPEG, {{16384, 16384}, {8192, 8192}}),
       {{8192, 8192}}},
      {"the driver's frame size", other, {{64, 48}}},
  };
  for (const BoundsCase& c : cases) {
    const auto caps = capabilities({c.format});
    EXPECT_EQ(c.offered, sizes(caps)) << c.name;
    for (const V4l2Capability& cap : caps) {
      const VideoFormat& f = cap.capability.format;
      EXPECT_LE(f.imageSize, kMaxFrameBytes) << c.name;
      // This code has no size rule of its own; its frame size comes from the driver and includes
      // the row padding, so it cannot be recomputed from width and height.
      if (f.compression != v4l2_fourcc('A', 'B', 'C', 'D')) {
        EXPECT_EQ(boundedFrameBytes(f.compression, std::uint64_t(f.width), std::uint64_t(f.height)),
                  std::uint64_t(f.imageSize))
            << c.name;
      }
    }
  }
}

// One capability as a test expects it.
struct Listed {
  // What the device sends; the code after it is what the application is offered. They differ for
  // repacked formats.
  std::uint32_t pixelFormat;
  DWORD code;
  // The width is enough here, since the cases use only 64x48 and 32x24.
  LONG width;
  friend bool operator==(const Listed&, const Listed&) = default;
  // Lets gtest print a failed comparison as readable codes instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << fourCCName(l.pixelFormat) << " as " << fourCCName(l.code) << " " << l.width;
  }
  // A FourCC holds its first character in the lowest byte; each cast to char drops the bits above.
  static std::string fourCCName(std::uint32_t c) {
    return std::string{char(c), char(c >> 8), char(c >> 16), char(c >> 24)};
  }
};

// Takes the format by value and gives every size the same intervals, so the shared formats of the
// caller stay unchanged for the other cases.
FakeV4l2Format withIntervals(FakeV4l2Format f, std::vector<v4l2_fract> intervals) {
  for (FakeV4l2Size& s : f.sizes)
    s.intervals = intervals;
  return f;
}

struct ListedOnceCase {
  const char* name;
  std::vector<FakeV4l2Format> formats;
  std::vector<Listed> listed;
};

// A repacked format gives way to one the device sends natively, or to an earlier repacked
// one, of the same sample format and size at every rate it has.
TEST(V4l2Capabilities, AModeThatIsAlsoSentNativelyIsListedOnceAsTheNativeOne) {
  // Only NV12 has the second size, 32x24. Nothing else offers it, so it must survive in each case
  // even where the 64x48 entry gives way.
  const auto nv12 = fakeFormat(V4L2_PIX_FMT_NV12, {{64, 48}, {32, 24}});
  const auto yu12 = fakeFormat(V4L2_PIX_FMT_YUV420, {{64, 48}});
  const auto uyvy = fakeFormat(V4L2_PIX_FMT_UYVY, {{64, 48}});
  const auto yuyv = fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}});
  // The comparison is per size and covers all rates. NV12 at 60 and 30 stays beside YU12 at 30,
  // since dropping it would lose 60; NV12 at 15 goes, since YU12 has 15 too. Among repacked
  // formats alone the first listed wins, so GREY keeps 64x48 over NV21 and NV12. Whatever remains
  // keeps the device's order.
  const ListedOnceCase cases[] = {
      {"NV12 before YU12",
       {nv12, yu12},
       {{V4L2_PIX_FMT_NV12, kI420, 32}, {V4L2_PIX_FMT_YUV420, kI420, 64}}},
      {"YU12 before NV12",
       {yu12, nv12},
       {{V4L2_PIX_FMT_YUV420, kI420, 64}, {V4L2_PIX_FMT_NV12, kI420, 32}}},
      {"UYVY before YUYV", {uyvy, yuyv}, {{V4L2_PIX_FMT_YUYV, kYuy2, 64}}},
      {"YVYU after YUYV",
       {yuyv, fakeFormat(V4L2_PIX_FMT_YVYU, {{64, 48}})},
       {{V4L2_PIX_FMT_YUYV, kYuy2, 64}}},
      {"GREY beside YU12",
       {fakeFormat(V4L2_PIX_FMT_GREY, {{64, 48}}), yu12},
       {{V4L2_PIX_FMT_YUV420, kI420, 64}}},
      {"NV12, NV21 and GREY: the first",
       {fakeFormat(V4L2_PIX_FMT_GREY, {{64, 48}}), fakeFormat(V4L2_PIX_FMT_NV21, {{64, 48}}), nv12},
       {{V4L2_PIX_FMT_GREY, kI420, 64}, {V4L2_PIX_FMT_NV12, kI420, 32}}},
      {"YV12 is another sample format",
       {nv12, fakeFormat(V4L2_PIX_FMT_YVU420, {{64, 48}})},
       {{V4L2_PIX_FMT_NV12, kI420, 64},
        {V4L2_PIX_FMT_NV12, kI420, 32},
        {V4L2_PIX_FMT_YVU420, kYv12, 64}}},
      {"NV12 at a rate YU12 lacks",
       {withIntervals(nv12, {{1, 60}, {1, 30}}), withIntervals(yu12, {{1, 30}})},
       {{V4L2_PIX_FMT_NV12, kI420, 64},
        {V4L2_PIX_FMT_NV12, kI420, 32},
        {V4L2_PIX_FMT_YUV420, kI420, 64}}},
      {"NV12 at some of YU12's rates",
       {withIntervals(nv12, {{1, 15}}), withIntervals(yu12, {{1, 30}, {1, 15}})},
       {{V4L2_PIX_FMT_NV12, kI420, 32}, {V4L2_PIX_FMT_YUV420, kI420, 64}}},
      {"only H.264",
       {fakeFormat(V4L2_PIX_FMT_H264, {{64, 48}})},
       {{V4L2_PIX_FMT_H264, V4L2_PIX_FMT_H264, 64}}},
  };
  for (const ListedOnceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Listed> listed;
    for (const V4l2Capability& cap : capabilities(c.formats))
      listed.push_back(
          {cap.pixelFormat, cap.capability.format.compression, cap.capability.format.width});
    EXPECT_EQ(c.listed, listed);
  }
}

}  // namespace
