// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Listing PipeWire's Video/Source nodes and opening them as device sources.
#include "platform/dshow/pipewire/pipewire_device_provider.h"

#include <QString>

#include "platform/dshow/device/diagnostics.h"
#include "platform/dshow/pipewire/pipewire_device_source.h"
#include "platform/dshow/pipewire/pipewire_device_watch.h"
#include "platform/dshow/pipewire/pipewire_session.h"

namespace {

class PipeWireDeviceEntry final : public DeviceEntry {
 public:
  explicit PipeWireDeviceEntry(PipeWireNodeInfo node) : node_(std::move(node)) {}

  HRESULT friendlyName(std::u16string* name) const override {
    if (!name) return E_POINTER;
    *name = QString::fromStdString(node_.description).toStdU16String();
    return S_OK;
  }

  HRESULT open(std::unique_ptr<DeviceSource>* source) const override {
    if (!source) return E_POINTER;
    std::unique_ptr<PipeWireDeviceSource> opened;
    std::string error;
    const HRESULT hr = PipeWireDeviceSource::Open(node_, &opened, &error);
    if (FAILED(hr)) {
      qCWarning(lcPipeWire, "%s", error.c_str());
      return hr;
    }
    *source = std::move(opened);
    return S_OK;
  }

  DeviceNode node() const override { return {node_.v4l2Path, true}; }

 private:
  PipeWireNodeInfo node_;
};

}  // namespace

std::vector<std::shared_ptr<const DeviceEntry>> PipeWireDeviceProvider::listDevices() {
  return listing().devices;
}

DeviceListing PipeWireDeviceProvider::listing() {
  DeviceListing listing;
  // Connecting, the registry's first answer and the nodes' paths share one deadline, so a daemon
  // that accepts the connection and then stalls holds the listing about a second in all.
  const PipeWireDeadline deadline = pipeWireDeadline();
  std::string error;
  const auto session = PipeWireSession::connect(&error, &listing.emptyCause, deadline);
  if (!session) return listing;
  std::vector<PipeWireNodeInfo> nodes = session->videoSources();
  session->readV4l2Paths(&nodes, deadline);
  for (PipeWireNodeInfo& node : nodes)
    listing.devices.push_back(std::make_shared<PipeWireDeviceEntry>(std::move(node)));
  return listing;
}

std::unique_ptr<DeviceWatch> PipeWireDeviceProvider::watch() {
  // Without a daemon the watch waits for its socket; with no folder to wait in, or in a sandbox
  // without the portal's leave, there is nothing to watch, and nothing to say: the listing gives
  // the cause where it matters.
  std::string error;
  return PipeWireDeviceWatch::create(&error);
}
