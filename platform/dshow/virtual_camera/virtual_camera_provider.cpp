// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Listing the virtual cameras: from TARNELO_VIRTUAL_CAMERA, or as a test scope sets them.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/repack/frame_repack.h"
#include "platform/dshow/virtual_camera/photo_picture.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "platform/dshow/virtual_camera/virtual_camera.h"

namespace {

constexpr int kMaxEnvironmentCameras = 16;

struct Override {
  std::mutex mutex;
  std::optional<std::vector<VirtualCameraConfig>> cameras;
};

Override& theOverride() {
  static Override o;
  return o;
}

class VirtualCameraEntry final : public DeviceEntry {
 public:
  explicit VirtualCameraEntry(VirtualCameraConfig config) : config_(std::move(config)) {}

  HRESULT friendlyName(std::u16string* name) const override {
    if (config_.noFriendlyName) return HRESULT_VALUE_NOT_FOUND;
    *name = config_.friendlyName;
    return S_OK;
  }

  HRESULT open(std::unique_ptr<DeviceSource>* source) const override {
    if (FAILED(config_.bindResult)) return config_.bindResult;
    *source = openVirtualCamera(config_);
    return S_OK;
  }

 private:
  VirtualCameraConfig config_;
};

class VirtualCameraProvider final : public DeviceProvider {
 public:
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override {
    std::optional<std::vector<VirtualCameraConfig>> cameras;
    {
      Override& o = theOverride();
      std::lock_guard lock(o.mutex);
      cameras = o.cameras;
    }
    if (!cameras && virtualCamerasPluggedIn()) cameras = virtualCamerasFromEnvironment();
    if (!cameras) return {};
    std::vector<std::shared_ptr<const DeviceEntry>> entries;
    for (auto& c : *cameras)
      entries.push_back(std::make_shared<VirtualCameraEntry>(std::move(c)));
    return entries;
  }

  std::unique_ptr<DeviceWatch> watch() override { return watchVirtualCameraPlug(); }
};

// The picture of the environment's camera number `index` (from 0), made from `picture` (the
// test picture or the photograph): `picture` itself for the first, and for each further one
// `picture` with its colours' red, green and blue exchanged (one of the five other orders, in
// turn) and moved right by `index` eighths of its width, so that cameras side by side show
// pictures of their own. The frame counters stay black and white where they were, so every
// camera's frames can still be read back.
VirtualCameraPicture numberedCameraPicture(int index, VirtualCameraPicture picture) {
  if (index == 0) return picture;
  static constexpr std::array<std::array<int, 3>, 6> kOrders = {
      {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}}};
  const std::array<int, 3> order = kOrders[std::size_t(index) % kOrders.size()];
  return [order, index, picture = std::move(picture)](std::uint64_t frame, int width, int height,
                                                      std::uint8_t* rgb) {
    picture(frame, width, height, rgb);
    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::size_t shift =
        (std::size_t(index) * std::size_t(width / 8) % std::size_t(width)) * 3;
    for (int y = kCounterRows; y < height - kCounterRows; ++y) {
      std::uint8_t* row = rgb + std::size_t(y) * rowBytes;
      for (std::size_t x = 0; x < rowBytes; x += 3) {
        const std::uint8_t c[3] = {row[x], row[x + 1], row[x + 2]};
        row[x] = c[order[0]];
        row[x + 1] = c[order[1]];
        row[x + 2] = c[order[2]];
      }
      std::rotate(row, row + (rowBytes - shift) % rowBytes, row + rowBytes);
    }
  };
}

bool isSet(const char* setting) {
  return setting != nullptr && *setting != '\0';
}

std::string upperCase(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "1920x1080" as a size with positive even width and height, within the frame bounds.
std::optional<SIZE> parseSize(const char* setting) {
  char* end = nullptr;
  const long width = std::strtol(setting, &end, 10);
  if (end == setting || (*end != 'x' && *end != 'X')) return std::nullopt;
  const char* rest = end + 1;
  const long height = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0') return std::nullopt;
  // Within the frame bounds in every format offered: RGB24's frames are the largest.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 ||
      !boundedFrameBytes(kRgb24, std::uint64_t(width), std::uint64_t(height)))
    return std::nullopt;
  return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
}

// "truncated-jpeg" (every frame) or "truncated-jpeg:N" (the first N frames): the frames cut to
// their first half, a Motion-JPEG picture no decoder reads whole. Nothing for another text.
std::optional<std::function<SampleFault(std::uint64_t)>> parseFault(const char* setting) {
  const std::string text = setting;
  constexpr std::string_view kTruncated = "truncated-jpeg";
  if (!text.starts_with(kTruncated)) return std::nullopt;
  std::uint64_t first = UINT64_MAX;
  if (text.size() > kTruncated.size()) {
    const char* count = text.c_str() + kTruncated.size() + 1;
    char* end = nullptr;
    if (text[kTruncated.size()] != ':' || !std::isdigit(static_cast<unsigned char>(*count)))
      return std::nullopt;
    first = std::strtoull(count, &end, 10);
    if (*end != '\0') return std::nullopt;
  }
  return [first](std::uint64_t frame) {
    return frame < first ? SampleFault::kTruncatedJpeg : SampleFault::kNone;
  };
}

// "YUY2", "RGB24", "NV12", ...: a code of the configuration as a setting names it.
std::string codeName(DWORD code) {
  if (const auto sent = repackFormatOf(code)) return repackFormatName(*sent);
  return formatCodeName(makeVideoFormat(code, 2, 2, kReferenceTimePerSecond / 30));
}

}  // namespace

bool setInitialVirtualCameraFormat(VirtualCameraConfig& config, const char* format,
                                   const char* size) {
  const int sizeCount = static_cast<int>(config.sizes.size());
  if (sizeCount == 0 || config.codes.empty()) return false;
  const int current =
      std::clamp(config.initialFormat, 0, static_cast<int>(config.codes.size()) * sizeCount - 1);
  int code = current / sizeCount;
  int sizeIndex = current % sizeCount;
  std::optional<DWORD> onlyCode;
  if (isSet(format)) {
    const std::string wanted = upperCase(format);
    const auto named = std::find_if(config.codes.begin(), config.codes.end(),
                                    [&](DWORD c) { return codeName(c) == wanted; });
    code = static_cast<int>(named - config.codes.begin());
    if (named == config.codes.end()) {
      // A format that is repacked: a camera that sends only that format.
      const auto sent = std::find_if(std::begin(kAllRepackFormats), std::end(kAllRepackFormats),
                                     [&](RepackFormat f) { return repackFormatName(f) == wanted; });
      if (sent == std::end(kAllRepackFormats)) return false;
      onlyCode = repackFourCC(*sent);
      code = 0;
    }
  }
  std::optional<SIZE> wanted;
  if (isSet(size)) {
    wanted = parseSize(size);
    if (!wanted) return false;
    const auto listed = std::find_if(config.sizes.begin(), config.sizes.end(), [&](SIZE s) {
      return s.cx == wanted->cx && s.cy == wanted->cy;
    });
    sizeIndex = static_cast<int>(listed - config.sizes.begin());
    if (listed == config.sizes.end()) config.sizes.push_back(*wanted);
  }
  if (onlyCode) config.codes = {*onlyCode};
  config.initialFormat = code * static_cast<int>(config.sizes.size()) + sizeIndex;
  return true;
}

std::vector<VirtualCameraConfig> virtualCamerasFromEnvironment() {
  const char* value = std::getenv("TARNELO_VIRTUAL_CAMERA");
  if (!value || !*value) return {};
  char* end = nullptr;
  long count = std::strtol(value, &end, 10);
  // Set to something that is not a number: one camera.
  if (end == value) count = 1;
  count = std::min<long>(count, kMaxEnvironmentCameras);
  const bool photo = photoPictureFromEnvironment();
  const VirtualCameraPicture picture =
      photo ? VirtualCameraPicture(renderPhotoPictureRgb)
            : [](std::uint64_t frame, int width, int height, std::uint8_t* rgb) {
                renderTestPictureRgb(width, height, frame, rgb);
              };
  std::vector<VirtualCameraConfig> cameras;
  for (long i = 0; i < count; ++i) {
    VirtualCameraConfig c;
    if (i > 0) {
      const std::string n = " " + std::to_string(i + 1);
      c.friendlyName += std::u16string(n.begin(), n.end());
    }
    // The first camera's test picture is the default one.
    if (photo || i > 0) c.picture = numberedCameraPicture(int(i), picture);
    const char* format = std::getenv("TARNELO_VIRTUAL_CAMERA_FORMAT");
    const char* size = std::getenv("TARNELO_VIRTUAL_CAMERA_SIZE");
    if (!setInitialVirtualCameraFormat(c, format, size) && i == 0) {
      qCWarning(lcVirtualCamera,
                "TARNELO_VIRTUAL_CAMERA_FORMAT=%s TARNELO_VIRTUAL_CAMERA_SIZE=%s name no "
                "format and size of the virtual camera; it starts in its first one",
                format ? format : "", size ? size : "");
    }
    // For scripts that must see a camera fail: it is lost after this many frames.
    if (const char* lost = std::getenv("TARNELO_VIRTUAL_CAMERA_LOST_AFTER"); lost && *lost)
      c.lostAfterFrames = std::strtoll(lost, nullptr, 10);
    // For scripts that must see frames that cannot be decoded, or a stream that cannot start.
    if (const char* fault = std::getenv("TARNELO_VIRTUAL_CAMERA_FAULT"); isSet(fault)) {
      if (std::string_view(fault) == "usb-bandwidth")
        c.streamResult = kHresultUsbBandwidth;
      else if (auto damage = parseFault(fault))
        c.sampleFault = std::move(*damage);
      else if (i == 0)
        qCWarning(lcVirtualCamera,
                  "TARNELO_VIRTUAL_CAMERA_FAULT=%s names no fault of the virtual camera", fault);
    }
    cameras.push_back(std::move(c));
  }
  return cameras;
}

ScopedVirtualCameras::ScopedVirtualCameras(std::vector<VirtualCameraConfig> cameras) {
  Override& o = theOverride();
  std::lock_guard lock(o.mutex);
  previous_ = std::exchange(o.cameras, std::move(cameras));
  notifyDeviceListChanged();
}

ScopedVirtualCameras::~ScopedVirtualCameras() {
  Override& o = theOverride();
  std::lock_guard lock(o.mutex);
  o.cameras = std::move(previous_);
  notifyDeviceListChanged();
}

std::shared_ptr<DeviceProvider> makeVirtualCameraProvider() {
  return std::make_shared<VirtualCameraProvider>();
}
