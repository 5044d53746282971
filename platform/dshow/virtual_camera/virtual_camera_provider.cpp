// Listing the virtual cameras: from TARNELO_VIRTUAL_CAMERA, or as a test scope sets them.
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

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
    if (!cameras) cameras = virtualCamerasFromEnvironment();
    std::vector<std::shared_ptr<const DeviceEntry>> entries;
    for (auto& c : *cameras)
      entries.push_back(std::make_shared<VirtualCameraEntry>(std::move(c)));
    return entries;
  }
};

}  // namespace

std::vector<VirtualCameraConfig> virtualCamerasFromEnvironment() {
  const char* value = std::getenv("TARNELO_VIRTUAL_CAMERA");
  if (!value || !*value) return {};
  char* end = nullptr;
  long count = std::strtol(value, &end, 10);
  // Set to something that is not a number: one camera.
  if (end == value) count = 1;
  count = std::min<long>(count, kMaxEnvironmentCameras);
  std::vector<VirtualCameraConfig> cameras;
  for (long i = 0; i < count; ++i) {
    VirtualCameraConfig c;
    if (i > 0) {
      const std::string n = " " + std::to_string(i + 1);
      c.friendlyName += std::u16string(n.begin(), n.end());
    }
    cameras.push_back(std::move(c));
  }
  return cameras;
}

ScopedVirtualCameras::ScopedVirtualCameras(std::vector<VirtualCameraConfig> cameras) {
  Override& o = theOverride();
  std::lock_guard lock(o.mutex);
  previous_ = std::exchange(o.cameras, std::move(cameras));
}

ScopedVirtualCameras::~ScopedVirtualCameras() {
  Override& o = theOverride();
  std::lock_guard lock(o.mutex);
  o.cameras = std::move(previous_);
}

std::shared_ptr<DeviceProvider> makeVirtualCameraProvider() {
  return std::make_shared<VirtualCameraProvider>();
}
