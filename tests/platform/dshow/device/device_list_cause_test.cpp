// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Why the device list is empty: the causes the providers give when no provider lists a device,
// none as soon as one does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/device_list_cause.h"

namespace {

// A provider with no device of its own, or with one it cannot open, and a cause for an empty
// list.
class CauseProvider final : public DeviceProvider {
 public:
  CauseProvider(bool device, std::string cause) : device_(device), cause_(std::move(cause)) {}
  std::vector<std::shared_ptr<const DeviceEntry>> listDevices() override {
    if (!device_) return {};
    return {std::make_shared<Entry>()};
  }
  DeviceListing listing() override { return {listDevices(), device_ ? std::string() : cause_}; }

 private:
  struct Entry final : DeviceEntry {
    HRESULT friendlyName(std::u16string* name) const override {
      *name = u"Camera";
      return S_OK;
    }
    HRESULT open(std::unique_ptr<DeviceSource>*) const override { return E_FAIL; }
  };
  bool device_;
  std::string cause_;
};

struct CauseCase {
  const char* name;
  std::vector<std::pair<bool, std::string>> providers;  // has a device, its cause
  std::string cause;
};

void PrintTo(const CauseCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceListCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(DeviceListCause, IsTheProvidersCausesOnlyWhenNoneListsADevice) {
  std::vector<std::shared_ptr<DeviceProvider>> providers;
  for (const auto& [device, cause] : GetParam().providers)
    providers.push_back(std::make_shared<CauseProvider>(device, cause));
  ScopedDeviceProviders real(DeviceProviderRank::kReal, providers);
  ScopedDeviceProviders noVirtual(DeviceProviderRank::kVirtual, {});
  // A cause left from a listing before is replaced by this one's.
  {
    ScopedDeviceProviders stale(DeviceProviderRank::kReal,
                                {std::make_shared<CauseProvider>(false, "an earlier cause")});
    listCaptureDevices();
  }
  listCaptureDevices();
  EXPECT_EQ(lastEmptyDeviceListCause(), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListCause,
    ::testing::Values(CauseCase{"NoProvider", {}, ""}, CauseCase{"NoCause", {{false, ""}}, ""},
                      CauseCase{"OneCause", {{false, "access refused"}}, "access refused"},
                      CauseCase{"TwoCauses",
                                {{false, "access refused"}, {false, ""}, {false, "no daemon"}},
                                "access refused; no daemon"},
                      CauseCase{"ADeviceElsewhere", {{false, "access refused"}, {true, ""}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
