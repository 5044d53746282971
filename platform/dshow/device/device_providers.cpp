// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The registry of device providers behind the system device enumerator and the device monitor.
#include <array>
#include <mutex>
#include <utility>

#include "platform/dshow/device/device_merge.h"
#include "platform/dshow/device/device_monitor.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/device_list_cause.h"

namespace {

struct Providers {
  std::mutex mutex;
  std::array<std::vector<std::shared_ptr<DeviceProvider>>, 2> byRank;
};

Providers& theProviders() {
  static Providers providers;
  return providers;
}

// The providers in enumeration order: by rank, then in the order of registration. Called
// without the lock held while the providers list or watch.
std::vector<std::shared_ptr<DeviceProvider>> registeredProviders() {
  Providers& p = theProviders();
  std::lock_guard lock(p.mutex);
  std::vector<std::shared_ptr<DeviceProvider>> all;
  for (auto& providers : p.byRank)
    all.insert(all.end(), providers.begin(), providers.end());
  return all;
}

// Why the last listing came out empty, as its providers said (lastEmptyDeviceListCause).
struct EmptyListCause {
  std::mutex mutex;
  std::string cause;
};

EmptyListCause& theEmptyListCause() {
  static EmptyListCause cause;
  return cause;
}

// Keeps the causes the providers gave with their listings, joined by "; "; none when the list
// has a device.
void noteEmptyListCause(const std::vector<std::string>& causes, bool empty) {
  std::string cause;
  if (empty)
    for (const std::string& said : causes)
      if (!said.empty()) cause += (cause.empty() ? "" : "; ") + said;
  EmptyListCause& c = theEmptyListCause();
  std::lock_guard lock(c.mutex);
  c.cause = std::move(cause);
}

}  // namespace

void registerDeviceProvider(std::shared_ptr<DeviceProvider> provider, DeviceProviderRank rank) {
  Providers& p = theProviders();
  std::lock_guard lock(p.mutex);
  p.byRank[size_t(rank)].push_back(std::move(provider));
}

std::vector<std::shared_ptr<const DeviceEntry>> listCaptureDevices() {
  std::vector<std::shared_ptr<const DeviceEntry>> devices;
  std::vector<std::string> causes;
  for (auto& provider : registeredProviders()) {
    DeviceListing listing = provider->listing();
    for (auto& entry : listing.devices)
      devices.push_back(std::move(entry));
    causes.push_back(std::move(listing.emptyCause));
  }
  noteEmptyListCause(causes, devices.empty());
  // A camera both V4L2 and PipeWire offer is listed once, so that the list, its numbers and
  // the choice by name all see one order.
  return mergeSharedDevices(std::move(devices));
}

std::string lastEmptyDeviceListCause() {
  EmptyListCause& c = theEmptyListCause();
  std::lock_guard lock(c.mutex);
  return c.cause;
}

std::vector<std::unique_ptr<DeviceWatch>> watchCaptureDevices() {
  std::vector<std::unique_ptr<DeviceWatch>> watches;
  for (auto& provider : registeredProviders())
    if (auto w = provider->watch()) watches.push_back(std::move(w));
  return watches;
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
