// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A PipeWire node's formats as another program announces them, and the bounded frame copy.
#include <gtest/gtest.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dshow/pipewire/pipewire_formats.h"

namespace {

// A pod buffer that holds one EnumFormat parameter of raw video in `format` at `sizes` (an
// enumeration) and 30 frames a second.
class EnumFormat {
 public:
  EnumFormat(spa_video_format format, const std::vector<spa_rectangle>& sizes) {
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer_, sizeof(buffer_));
    spa_pod_frame object;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                        SPA_FORMAT_VIDEO_format, SPA_POD_Id(format), 0);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_fraction(&b, 30, 1);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_frame choice;
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_rectangle(&b, sizes[0].width, sizes[0].height);  // the default
    for (const spa_rectangle& s : sizes)
      spa_pod_builder_rectangle(&b, s.width, s.height);
    spa_pod_builder_pop(&b, &choice);
    pod_ = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &object));
  }

  spa_pod* pod() const { return pod_; }
  // The size property's choice, the last property, to be damaged in place.
  spa_pod_choice* sizeChoice() const {
    spa_pod_prop* prop =
        const_cast<spa_pod_prop*>(spa_pod_find_prop(pod_, nullptr, SPA_FORMAT_VIDEO_size));
    return reinterpret_cast<spa_pod_choice*>(&prop->value);
  }

 private:
  alignas(8) std::uint8_t buffer_[1024];
  spa_pod* pod_ = nullptr;
};

std::vector<std::pair<LONG, LONG>> sizesOf(const std::vector<PipeWireMode>& modes) {
  std::vector<std::pair<LONG, LONG>> sizes;
  for (const PipeWireMode& m : modes)
    sizes.emplace_back(m.capability.format.width, m.capability.format.height);
  return sizes;
}

// A node may announce any size: 40000 x 40000 I420 overflowed 32-bit frame sizes (a 252 MB
// sample for a 2.4 GB copy). Sides beyond 16384 and frames beyond 256 MiB are not offered; the
// rest carry frame sizes computed in 64 bits.
TEST(PipeWireFormats, SizesBeyondTheBoundsAreNotOffered) {
  const EnumFormat i420(
      SPA_VIDEO_FORMAT_I420,
      {{40000, 40000}, {16384, 16384}, {16386, 2}, {2, 16386}, {16384, 10922}, {640, 480}});
  const std::vector<PipeWireMode> modes = modesOfEnumFormat(i420.pod());
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{16384, 10922}, {640, 480}}), sizesOf(modes));
  for (const PipeWireMode& m : modes) {
    const VideoFormat& f = m.capability.format;
    EXPECT_EQ(std::uint64_t(f.width) * std::uint64_t(f.height) * 3 / 2, f.imageSize);
  }
  const EnumFormat rgb(SPA_VIDEO_FORMAT_RGB, {{16384, 5462}, {16384, 5461}});
  EXPECT_EQ((std::vector<std::pair<LONG, LONG>>{{16384, 5461}}),
            sizesOf(modesOfEnumFormat(rgb.pod())));
}

// The values of a property come from another program: a choice too short for its own header,
// or whose values are shorter than the type they claim, gives no size and so no mode.
TEST(PipeWireFormats, MalformedSizeChoicesGiveNoModes) {
  EnumFormat cut(SPA_VIDEO_FORMAT_YUY2, {{64, 48}, {32, 24}});
  cut.sizeChoice()->pod.size = 8;  // less than the choice's type and flags
  EXPECT_TRUE(modesOfEnumFormat(cut.pod()).empty());
  EnumFormat narrow(SPA_VIDEO_FORMAT_YUY2, {{64, 48}, {32, 24}});
  narrow.sizeChoice()->body.child.size = 4;  // "rectangles" of four bytes
  EXPECT_TRUE(modesOfEnumFormat(narrow.pod()).empty());
}

struct CopyCase {
  const char* name;
  spa_video_format format;
};

// Whatever frame size a mode carries, the copy computes its own from the mode's sides and
// writes nothing when the sample is smaller: the bytes after the sample stay as they were.
TEST(PipeWireFormats, ACopyNeverWritesBeyondTheSample) {
  const CopyCase cases[] = {{"YUY2", SPA_VIDEO_FORMAT_YUY2}, {"I420", SPA_VIDEO_FORMAT_I420},
                            {"YV12", SPA_VIDEO_FORMAT_YV12}, {"UYVY", SPA_VIDEO_FORMAT_UYVY},
                            {"NV12", SPA_VIDEO_FORMAT_NV12}, {"GRAY8", SPA_VIDEO_FORMAT_GRAY8},
                            {"RGB", SPA_VIDEO_FORMAT_RGB},   {"BGR", SPA_VIDEO_FORMAT_BGR}};
  constexpr std::size_t kWidth = 64, kHeight = 48, kCapacity = 1024;
  for (const CopyCase& c : cases) {
    const EnumFormat param(c.format, {{kWidth, kHeight}});
    const std::vector<PipeWireMode> modes = modesOfEnumFormat(param.pod());
    ASSERT_EQ(1u, modes.size()) << c.name;
    PipeWireMode mode = modes[0];
    const DWORD real = mode.capability.format.imageSize;
    // A frame size that does not fit the sides, as 32-bit products gave.
    mode.capability.format.imageSize = kCapacity;
    const std::vector<BYTE> frame(kWidth * kHeight * 3, 0x55);
    std::vector<BYTE> sample(kCapacity + real, 0xAA);
    EXPECT_EQ(0u, copyPipeWireFrame(mode, frame.data(), frame.size(), 0, sample.data(), kCapacity))
        << c.name;
    EXPECT_EQ(sample.size(), std::size_t(std::count(sample.begin(), sample.end(), BYTE(0xAA))))
        << c.name << ": bytes written";
    // With room for it the whole frame is copied, of the size of its sides.
    EXPECT_EQ(real,
              copyPipeWireFrame(mode, frame.data(), frame.size(), 0, sample.data(), sample.size()))
        << c.name;
  }
}

}  // namespace
