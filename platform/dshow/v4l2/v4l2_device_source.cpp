// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The V4L2 device source: opening, formats, streaming runs and failures.
#include "platform/dshow/v4l2/v4l2_device_source.h"

#include <cerrno>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/pages/video_format_page.h"
#include "platform/dshow/v4l2/v4l2_error.h"
#include "platform/dshow/v4l2/v4l2_formats.h"

HRESULT V4l2DeviceSource::Open(std::shared_ptr<V4l2Kernel> kernel, const std::string& path,
                               std::unique_ptr<V4l2DeviceSource>* out, std::string* error) {
  std::unique_ptr<V4l2DeviceSource> s(new V4l2DeviceSource());
  auto failed = [&](HRESULT hr, const std::string& text) {
    if (error) *error = (s->node_.card.empty() ? path : s->node_.describe()) + ": " + text;
    return hr;
  };
  if (int r = openV4l2Node(kernel, path, &s->node_); r < 0)
    return failed(hresultFromErrno(r), "cannot open the device (" + callErrorText("open", r) + ")");
  if (!isStreamingCaptureNode(s->node_.caps))
    return failed(E_FAIL, "not a video capture device with streaming");
  const int wake = kernel->openWakeup();
  if (wake < 0) return failed(hresultFromErrno(wake), callErrorText("eventfd", wake));
  s->wake_ = V4l2Fd(kernel, wake);
  s->caps_ = enumerateV4l2Capabilities(*kernel, s->node_.fd.get());
  if (s->caps_.empty()) return failed(VFW_E_NO_ACCEPTABLE_TYPES, "offers no capture format");
  // A device another program captures from refuses buffers to everyone else. Asking for none
  // tells without taking anything, so the choice of the device fails with the cause instead of
  // its stream failing later on the streaming thread.
  v4l2_requestbuffers probe{};
  probe.count = 0;
  probe.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  probe.memory = V4L2_MEMORY_MMAP;
  if (int r = s->node_.ioctl(VIDIOC_REQBUFS, &probe); r == -EBUSY)
    return failed(HRESULT_DEVICE_BUSY, "the device is in use by another program (" +
                                           callErrorText("VIDIOC_REQBUFS", r) + ")");
  s->controls_ = queryV4l2Controls(s->node_);
  s->chooseStartFormat();
  *out = std::move(s);
  return S_OK;
}

V4l2DeviceSource::~V4l2DeviceSource() = default;

void V4l2DeviceSource::chooseStartFormat() {
  // The format the device has now, when it is one of the capabilities (a format chosen in
  // another program stays); else the first capability.
  current_ = 0;
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (node_.ioctl(VIDIOC_G_FMT, &f) >= 0) {
    const DWORD code = describePixelFormat(f.fmt.pix.pixelformat).code;
    for (std::size_t i = 0; i < caps_.size(); ++i) {
      const VideoFormat& c = caps_[i].capability.format;
      if (c.compression == code && c.width == LONG(f.fmt.pix.width) &&
          c.height == LONG(f.fmt.pix.height)) {
        current_ = int(i);
        break;
      }
    }
  }
  format_ = caps_[std::size_t(current_)].capability.format;
  pixelFormat_ = caps_[std::size_t(current_)].pixelFormat;
}

HRESULT V4l2DeviceSource::capability(int index, VideoCapability* out) const {
  if (!out) return E_POINTER;
  if (index < 0 || index >= capabilityCount()) return E_INVALIDARG;
  *out = caps_[std::size_t(index)].capability;
  return S_OK;
}

HRESULT V4l2DeviceSource::setFormat(const VideoFormat& format) {
  // Two capabilities of one format and size (a native and a repacked one at other frame
  // rates): the first that runs at the interval asked for.
  HRESULT result = VFW_E_INVALIDMEDIATYPE;
  for (std::size_t i = 0; i < caps_.size(); ++i) {
    const V4l2Capability& cap = caps_[i];
    if (cap.capability.format.compression != format.compression ||
        !cap.capability.format.sameFrames(format))
      continue;
    VideoFormat chosen = cap.capability.format;
    if (format.frameInterval != 0) {
      if (format.frameInterval < cap.capability.minFrameInterval ||
          format.frameInterval > cap.capability.maxFrameInterval) {
        result = E_INVALIDARG;
        continue;
      }
      // The interval the device will run at: the nearest one it lists.
      chosen.frameInterval = intervalFromFraction(chooseFrameInterval(cap, format.frameInterval));
    }
    current_ = int(i);
    format_ = chosen;
    pixelFormat_ = cap.pixelFormat;
    return S_OK;
  }
  return result;
}

HRESULT V4l2DeviceSource::useDevicePixelFormat(std::uint32_t pixelFormat) {
  if (describePixelFormat(pixelFormat).code != format_.compression) return E_INVALIDARG;
  pixelFormat_ = pixelFormat;
  return S_OK;
}

std::vector<CLSID> V4l2DeviceSource::pinPropertyPages() const {
  return {CLSID_VideoFormatPage};
}

HRESULT V4l2DeviceSource::startStreaming() {
  stream_.reset();
  interrupted_.store(false, std::memory_order_relaxed);
  node_.kernel->clearWakeup(wake_.get());
  dropped_.store(0, std::memory_order_relaxed);

  V4l2StreamRequest request;
  request.pixelFormat = pixelFormat_;
  request.width = std::uint32_t(format_.width);
  request.height = std::uint32_t(format_.height);
  if (format_.frameInterval > 0)
    request.interval = chooseFrameInterval(caps_[std::size_t(current_)], format_.frameInterval);
  std::string error;
  const HRESULT hr = V4l2CaptureStream::Start(node_, request, &stream_, &error);
  if (FAILED(hr)) fail(error);
  return hr;
}

FrameResult V4l2DeviceSource::waitFrame(BYTE* buffer, std::size_t capacity) {
  if (!stream_)
    return FrameResult{FrameStatus::kError, 0, -1, E_UNEXPECTED,
                       node_.describe() + ": no stream was started"};
  FrameResult r = stream_->waitFrame(buffer, capacity, wake_.get(), interrupted_);
  dropped_.store(stream_->droppedFrames(), std::memory_order_relaxed);
  // The run ends here: the failure is told once.
  if (r.status == FrameStatus::kDeviceLost || r.status == FrameStatus::kError) fail(r.message);
  return r;
}

void V4l2DeviceSource::stopStreaming() {
  stream_.reset();
}

void V4l2DeviceSource::interrupt() {
  interrupted_.store(true, std::memory_order_release);
  node_.kernel->wake(wake_.get());
}

std::string V4l2DeviceSource::lastError() const {
  std::lock_guard lock(errorMutex_);
  return lastError_;
}

void V4l2DeviceSource::fail(const std::string& error) {
  {
    std::lock_guard lock(errorMutex_);
    lastError_ = error;
  }
  qCWarning(lcV4l2, "%s", error.c_str());
}
