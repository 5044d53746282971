// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2CaptureStream: one run of a V4L2 device with memory-mapped buffers.
#pragma once

#include <linux/videodev2.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/v4l2/v4l2_frame_copy.h"
#include "platform/dshow/v4l2/v4l2_node.h"

// Buffers a run asks for: few, so that the frame handed out is never far behind the camera.
inline constexpr std::uint32_t kV4l2BufferCount = 3;

// When the frame in `buffer` was captured, in microseconds of the monotonic clock: the
// driver's timestamp when its flags say it is monotonic, otherwise (an unknown or copied
// timestamp, as v4l2loopback's may be, or none) the time now, the moment it arrived.
std::int64_t v4l2CaptureTime(const v4l2_buffer& buffer);

// What a run asks of the device.
struct V4l2StreamRequest {
  std::uint32_t pixelFormat = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // {0, 0}: leave the device's frame rate as it is.
  v4l2_fract interval{0, 0};
};

// Sets the format, maps and queues the buffers and starts streaming; stops, unmaps and frees
// them when destroyed (on a device that has gone as well).
//
// Threads: created, used and destroyed by the streaming thread only. The user-interface thread
// reaches a waiting waitFrame through the wake-up descriptor and the interrupted flag.
class V4l2CaptureStream {
 public:
  // Starts a run on `node`. On failure returns its code and says what failed in *error
  // (naming the device); nothing is left mapped or allocated. A device whose bus has too
  // little bandwidth free for the format (ENOSPC at VIDIOC_STREAMON) fails with
  // kHresultUsbBandwidth.
  static HRESULT Start(const V4l2Node& node, const V4l2StreamRequest& request,
                       std::unique_ptr<V4l2CaptureStream>* out, std::string* error);
  ~V4l2CaptureStream();
  V4l2CaptureStream(const V4l2CaptureStream&) = delete;
  V4l2CaptureStream& operator=(const V4l2CaptureStream&) = delete;

  // Waits for the newest complete frame and writes its sample into `buffer`. Frames the
  // driver flags as errors (V4L2_BUF_FLAG_ERROR), and frames shorter than their format needs,
  // are given back to the driver and skipped. Returns kInterrupted as soon as `interrupted`
  // is set and `wakeFd` (polled with the device) is readable; kDeviceLost when the device has
  // gone (ENODEV, or a hang-up); kError for any other failure. A failure carries its result
  // code and a message naming the device and the call.
  FrameResult waitFrame(BYTE* buffer, std::size_t capacity, int wakeFd,
                        const std::atomic<bool>& interrupted);

  const V4l2FrameLayout& layout() const { return layout_; }
  // Frames dropped so far because they were unusable: flagged as errors, too short, or too
  // large for the sample.
  int droppedFrames() const { return dropped_; }
  // Complete frames passed over because a newer one was already waiting.
  int supersededFrames() const { return superseded_; }

 private:
  struct Buffer {
    void* data = nullptr;
    std::size_t length = 0;
  };

  explicit V4l2CaptureStream(const V4l2Node& node) : node_(node) {}
  // Dequeues every finished buffer, gives back all but the newest usable one. Returns its
  // index, -1 when none was usable, or -errno of DQBUF when nothing could be dequeued.
  int dequeueNewest(v4l2_buffer* newest);
  int queue(std::uint32_t index);

  const V4l2Node& node_;
  V4l2FrameLayout layout_;
  std::vector<Buffer> buffers_;
  bool streaming_ = false;
  int dropped_ = 0;
  int superseded_ = 0;
};
