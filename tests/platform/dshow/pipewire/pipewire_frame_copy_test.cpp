// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The copy of a PipeWire frame into a sample is bounded by the sample's capacity, whatever the
// format's 32-bit image size says: sizes whose image size wraps to almost nothing, with a frame
// as long as the size claims (a sparse mapping of zero pages), write nothing.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "platform/dshow/pipewire/pipewire_formats.h"

namespace {

// A readable region of `bytes` zero bytes that takes no memory until written (never).
class ZeroPages {
 public:
  explicit ZeroPages(std::size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<const BYTE*>(p);
  }
  ~ZeroPages() {
    if (data_) munmap(const_cast<BYTE*>(data_), bytes_);
  }
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;
  const BYTE* data() const { return data_; }

 private:
  std::size_t bytes_;
  const BYTE* data_ = nullptr;
};

struct WrapCase {
  const char* name;
  spa_video_format format;
  DWORD code;
  LONG width, height;
};

TEST(PipeWireFrameCopy, ASizeWhoseImageSizeWrapsWritesNothingPastTheSample) {
  constexpr std::size_t kCapacity = 64, kGuard = 64;
  constexpr BYTE kUntouched = 0xA5;
  const WrapCase cases[] = {
      {"YUY2 65536x32768", SPA_VIDEO_FORMAT_YUY2, kYuy2, 65536, 32768},  // 2^32 bytes: 0
      {"I420 65536x65536", SPA_VIDEO_FORMAT_I420, kI420, 65536, 65536},  // 6 * 2^31: 0
      {"NV12 65536x65536", SPA_VIDEO_FORMAT_NV12, kI420, 65536, 65536},
  };
  constexpr std::size_t kFrameBytes = std::size_t(1) << 34;  // more than any case's frame
  ZeroPages frame(kFrameBytes);
  ASSERT_TRUE(frame.data()) << "cannot map the frame";
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    PipeWireMode mode;
    mode.format = c.format;
    mode.capability.format = makeVideoFormat(c.code, c.width, c.height, 0);
    ASSERT_LE(mode.capability.format.imageSize, kCapacity) << "the image size does not wrap";
    std::vector<BYTE> sample(kCapacity + kGuard, kUntouched);
    EXPECT_EQ(copyPipeWireFrame(mode, frame.data(), kFrameBytes, 0, sample.data(), kCapacity), 0u);
    // Planes in blocks of their own are gathered only as far as a sample holds.
    const PipeWireBlock planes[3] = {{frame.data(), kFrameBytes, 0},
                                     {frame.data(), kFrameBytes, 0},
                                     {frame.data(), kFrameBytes, 0}};
    std::vector<BYTE> scratch;
    EXPECT_EQ(copyPipeWirePlanes(mode, planes, 3, sample.data(), kCapacity, &scratch), 0u);
    EXPECT_LE(scratch.size(), kCapacity);
    EXPECT_EQ(std::vector<BYTE>(sample.begin() + kCapacity, sample.end()),
              std::vector<BYTE>(kGuard, kUntouched))
        << "written past the sample";
  }
}

}  // namespace
