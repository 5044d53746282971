// The registry of device providers behind the system device enumerator.
#include <array>
#include <mutex>
#include <utility>

#include "platform/dshow/device/device_source.h"

namespace {

struct Providers {
  std::mutex mutex;
  std::array<std::vector<std::shared_ptr<DeviceProvider>>, 2> byRank;
};

Providers& theProviders() {
  static Providers providers;
  return providers;
}

}  // namespace

void registerDeviceProvider(std::shared_ptr<DeviceProvider> provider, DeviceProviderRank rank) {
  Providers& p = theProviders();
  std::lock_guard lock(p.mutex);
  p.byRank[size_t(rank)].push_back(std::move(provider));
}

std::vector<std::shared_ptr<const DeviceEntry>> listCaptureDevices() {
  std::array<std::vector<std::shared_ptr<DeviceProvider>>, 2> byRank;
  {
    Providers& p = theProviders();
    std::lock_guard lock(p.mutex);
    byRank = p.byRank;
  }
  std::vector<std::shared_ptr<const DeviceEntry>> devices;
  for (auto& providers : byRank)
    for (auto& provider : providers)
      for (auto& entry : provider->listDevices())
        devices.push_back(std::move(entry));
  return devices;
}

ScopedDeviceProviders::ScopedDeviceProviders(DeviceProviderRank rank,
                                             std::vector<std::shared_ptr<DeviceProvider>> providers)
    : rank_(rank) {
  Providers& p = theProviders();
  std::lock_guard lock(p.mutex);
  previous_ = std::exchange(p.byRank[size_t(rank)], std::move(providers));
}

ScopedDeviceProviders::~ScopedDeviceProviders() {
  Providers& p = theProviders();
  std::lock_guard lock(p.mutex);
  p.byRank[size_t(rank_)] = std::move(previous_);
}
