// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Listing /dev/video* capture nodes and opening them as device sources.
#include "platform/dshow/v4l2/v4l2_device_provider.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <QString>
#include <algorithm>
#include <cstring>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/v4l2/v4l2_device_source.h"
#include "platform/dshow/v4l2/v4l2_node.h"

namespace {

// N of "videoN", or -1 for any other name.
long nodeNumber(const std::string& name) {
  // Twelve characters leave at most seven after "video", so the number always fits a long.
  if (!isVideoNodeName(name) || name.size() > 12) return -1;
  return std::stol(name.substr(5));
}

// Holds only what the listing found, no open descriptor, so an entry does not keep its device
// busy. Sharing the kernel lets it outlive the provider that made it.
class V4l2DeviceEntry final : public DeviceEntry {
 public:
  V4l2DeviceEntry(std::shared_ptr<V4l2Kernel> kernel, V4l2DeviceInfo info)
      : kernel_(std::move(kernel)), info_(std::move(info)) {}

  HRESULT friendlyName(std::u16string* name) const override {
    if (!name) return E_POINTER;
    *name = QString::fromUtf8(info_.card.data(), qsizetype(info_.card.size())).toStdU16String();
    return S_OK;
  }

  // The node is opened anew by its path and may have gone since the listing. *source is set only
  // on success; the caller gets the code, while the message goes to the log.
  HRESULT open(std::unique_ptr<DeviceSource>* source) const override {
    if (!source) return E_POINTER;
    std::unique_ptr<V4l2DeviceSource> opened;
    std::string error;
    const HRESULT hr = V4l2DeviceSource::Open(kernel_, info_.path, &opened, &error);
    if (FAILED(hr)) {
      qCWarning(lcV4l2, "%s", error.c_str());
      return hr;
    }
    *source = std::move(opened);
    return S_OK;
  }

  DeviceNode node() const override { return {info_.path, false}; }

 private:
  std::shared_ptr<V4l2Kernel> kernel_;
  V4l2DeviceInfo info_;
};

}  // namespace

std::vector<V4l2DeviceInfo> listV4l2CaptureDevices(const std::shared_ptr<V4l2Kernel>& kernel) {
  // Sorted by number, not by name: as text, video10 would come before video2.
  std::vector<std::pair<long, std::string>> nodes;
  for (const std::string& name : kernel->listDevices())
    if (long n = nodeNumber(name); n >= 0) nodes.emplace_back(n, name);
  std::sort(nodes.begin(), nodes.end());

  std::vector<V4l2DeviceInfo> devices;
  for (const auto& [number, name] : nodes) {
    // Non-blocking, so that a probe does not wait on the device.
    const int fd = kernel->open("/dev/" + name, O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    // Owns the descriptor for this pass of the loop, so the early exits below need no close.
    V4l2Fd owned(kernel, fd);
    v4l2_capability cap{};
    if (kernel->ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) continue;
    if (!isStreamingCaptureNode(nodeCapabilities(cap))) continue;
    auto text = [](const std::uint8_t* s, std::size_t size) {
      const char* c = reinterpret_cast<const char*>(s);
      // The driver's fields have a fixed size, and the length is bounded by it in case no NUL ends
      // the text.
      return std::string(c, strnlen(c, size));
    };
    devices.push_back({"/dev/" + name, text(cap.card, sizeof(cap.card)),
                       text(cap.bus_info, sizeof(cap.bus_info))});
  }
  return devices;
}

// Probes the nodes afresh on each call and keeps no list, so entries handed out earlier are
// unaffected.
std::vector<std::shared_ptr<const DeviceEntry>> V4l2DeviceProvider::listDevices() {
  std::vector<std::shared_ptr<const DeviceEntry>> entries;
  for (V4l2DeviceInfo& info : listV4l2CaptureDevices(kernel_))
    entries.push_back(std::make_shared<V4l2DeviceEntry>(kernel_, std::move(info)));
  return entries;
}
