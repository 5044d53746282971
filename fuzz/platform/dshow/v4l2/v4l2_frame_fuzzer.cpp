// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fuzz target of the V4L2 source: a device of the fake kernel with an arbitrary pixel format,
// frame size, row padding and size ranges is opened (the format mapping), one of its formats
// is chosen and started, and an arbitrary frame with arbitrary flags and length is captured
// (the frame copy). A frame is delivered whole or dropped; every descriptor and mapping is
// given back once the source is closed.
//
// Input: byte 0 chooses the pixel format (value % 8: YUYV, YU12, YV12, RGB3, BGR3, MJPG, JPEG,
// or the FourCC in bytes 8-11); bytes 1 and 2 the width and height (1..256); byte 3 the row
// padding; byte 4 flags (bit 0: V4L2_BUF_FLAG_ERROR, bit 1: bytesused from bytes 5-6 instead
// of the frame's length, bit 2: a stepwise size range, bit 3: the driver ignores the size
// asked for); byte 7 the capability to start; the frame follows byte 11.
#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "tests/support/fake_v4l2_kernel.h"

namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420,
                                      V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24,  V4L2_PIX_FMT_MJPEG,
                                      V4L2_PIX_FMT_JPEG};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "v4l2_frame_fuzzer: %s\n", what);
  std::abort();
}

// Interrupts the source when a capture has not ended in time: a frame that is dropped leaves
// the source waiting for the next one, which only the valid frames of the frame source bring.
class Watchdog {
 public:
  explicit Watchdog(DeviceSource& source)
      : thread_([this, &source] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::milliseconds(500), [this] { return ended_; }))
            source.interrupt();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  std::uint32_t pixelFormat = kFormats[data[0] % 8 == 7 ? 0 : data[0] % 8];
  if (data[0] % 8 == 7)
    pixelFormat = std::uint32_t(data[8]) | std::uint32_t(data[9]) << 8 |
                  std::uint32_t(data[10]) << 16 | std::uint32_t(data[11]) << 24;
  const std::uint32_t width = data[1] + 1u;
  const std::uint32_t height = data[2] + 1u;
  const std::uint8_t flags = data[4];

  FakeV4l2Format format = fakeFormat(pixelFormat, {{width, height}, {width / 2 + 1, height}});
  format.rowPadding = data[3] % 64;
  if (flags & 4) {
    format.sizes.clear();
    format.sizeRange = v4l2_frmsize_stepwise{1, width, 1, 1, height, 1};
  }
  FakeV4l2DeviceConfig config;
  config.formats = {format};
  config.ignoresSize = (flags & 8) != 0;

  auto kernel = std::make_shared<FakeV4l2Kernel>();
  kernel->addDevice("video0", config);
  {
    std::unique_ptr<V4l2DeviceSource> source;
    std::string error;
    if (V4l2DeviceSource::Open(kernel, "/dev/video0", &source, &error) != S_OK) {
      if (kernel->openDescriptors() != 0) fail("a refused device left a descriptor open");
      return 0;
    }
    const int count = source->capabilityCount();
    if (count > 0) {
      VideoCapability cap;
      if (SUCCEEDED(source->capability(data[7] % count, &cap))) source->setFormat(cap.format);
    }
    const VideoFormat current = source->currentFormat();
    if (SUCCEEDED(source->startStreaming())) {
      FakeV4l2Frame frame(std::vector<std::uint8_t>(data + kHeaderBytes, data + size));
      if (flags & 1) frame.flags = V4L2_BUF_FLAG_ERROR;
      if (flags & 2) frame.bytesUsed = std::uint32_t(data[5] | data[6] << 8);
      kernel->queueFrame("video0", frame);
      // After the fuzzed frame, whole frames of the negotiated size.
      kernel->setFrameSource(
          "video0",
          [](const v4l2_pix_format& f, std::uint32_t) {
            return FakeV4l2Frame(std::vector<std::uint8_t>(f.sizeimage, 0x80));
          },
          1);
      std::vector<BYTE> sample(std::max<std::size_t>(current.imageSize, 1));
      FrameResult r;
      {
        Watchdog watchdog(*source);
        r = source->waitFrame(sample.data(), sample.size());
      }
      if (r.status == FrameStatus::kFrame && (r.length == 0 || r.length > sample.size()))
        fail("a frame longer than its sample, or empty");
    }
    source->stopStreaming();
    if (kernel->mappings() != 0) fail("a stopped run left buffers mapped");
  }
  if (kernel->openDescriptors() != 0) fail("a closed source left a descriptor open");
  return 0;
}
