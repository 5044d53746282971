// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// V4l2DeviceSource: a V4L2 capture device (/dev/video*) as a DeviceSource.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/device/control_device_source.h"
#include "platform/dshow/v4l2/v4l2_capabilities.h"
#include "platform/dshow/v4l2/v4l2_capture_stream.h"
#include "platform/dshow/v4l2/v4l2_control_access.h"
#include "platform/dshow/v4l2/v4l2_control_watch.h"
#include "platform/dshow/v4l2/v4l2_controls.h"
#include "platform/dshow/v4l2/v4l2_node.h"

// One opened V4L2 capture node: its formats, its controls (ControlDeviceSource answers them)
// and its property pages, and a run of memory-mapped streaming at a time.
//
// Threads: as DeviceSource says. The capabilities and the list of controls are read when the
// device is opened and never change (a control's value, flags and, for the controls page, its
// range are read anew; V4l2ControlWatch tells their changes elsewhere). currentFormat() is
// written by setFormat on the user-interface thread only while no run is going, and read by
// startStreaming on the streaming thread after the filter started that thread, which orders the
// two. The stream itself belongs to the streaming thread; interrupt() reaches it through an atomic
// flag and the wake-up descriptor. Failures are kept (lastError) under a mutex: the streaming
// thread writes them, any thread reads them.
class V4l2DeviceSource final : public ControlDeviceSource {
 public:
  // Opens the node at `path` and reads its formats and controls. On failure returns its code
  // and says in *error what failed, naming the device; a device another program captures from
  // fails with HRESULT_DEVICE_BUSY.
  static HRESULT Open(std::shared_ptr<V4l2Kernel> kernel, const std::string& path,
                      std::unique_ptr<V4l2DeviceSource>* out, std::string* error);
  ~V4l2DeviceSource() override;

  int capabilityCount() const override { return int(caps_.size()); }
  HRESULT capability(int index, VideoCapability* out) const override;
  VideoFormat currentFormat() const override { return format_; }
  HRESULT setFormat(const VideoFormat& format) override;

  HRESULT startStreaming() override;
  FrameResult waitFrame(BYTE* buffer, std::size_t capacity) override;
  void stopStreaming() override;
  void interrupt() override;

  std::vector<CLSID> pinPropertyPages() const override;

  const std::string& path() const { return node_.path; }
  const std::string& cardName() const { return node_.card; }
  const std::vector<V4l2Control>& controls() const { return controls_; }
  // The V4L2 pixel format the current format is captured in.
  std::uint32_t pixelFormat() const { return pixelFormat_; }
  // Captures the current format from another pixel format that gives the same sample (RGB24
  // where the device also offers BGR24, JPEG where it also offers MJPG, NV12 repacked where it
  // also offers YU12). User-interface
  // thread, while not streaming; E_INVALIDARG for a pixel format of another sample. The next
  // setFormat goes back to the listed pixel format.
  HRESULT useDevicePixelFormat(std::uint32_t pixelFormat);

  // What the last failure was ("USB Camera (/dev/video0): ..."); empty when none.
  std::string lastError() const;
  // Frames the device delivered but the source dropped as unusable (flagged as errors, too
  // short), in the current or last run. Frames passed over for a newer one do not count.
  int droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // Controls another program or the driver changes are told through control events.
  V4l2DeviceSource() : access_(node_), watch_(node_, controls_) {
    useControls(access_, controls_, &watch_);
  }
  void chooseStartFormat();
  void fail(const std::string& error);

  V4l2Node node_;
  V4l2Fd wake_;
  std::vector<V4l2Capability> caps_;
  std::vector<V4l2Control> controls_;
  V4l2ControlAccess access_;
  // Declared after the node and the controls: its thread is joined before they go.
  V4l2ControlWatch watch_;

  int current_ = 0;  // index in caps_ of format_
  VideoFormat format_;
  std::uint32_t pixelFormat_ = 0;

  std::unique_ptr<V4l2CaptureStream> stream_;  // streaming thread
  // Release by interrupt() before it wakes the poll; acquire by the waiting thread after it.
  std::atomic<bool> interrupted_{false};
  // A counter for tests and messages; no other data depends on it.
  std::atomic<int> dropped_{0};
  mutable std::mutex errorMutex_;
  std::string lastError_;  // guarded by errorMutex_
};
