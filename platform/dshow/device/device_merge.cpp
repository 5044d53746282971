// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Folding the shared entries of a V4L2 node into its direct entry.
#include "platform/dshow/device/device_merge.h"
#include "platform/dshow/device/diagnostics.h"

#include <map>
#include <string>
#include <utility>

namespace {

// A direct entry with the shared way to the same node. Thread-bound to the user-interface
// thread, as DeviceEntry is; owns neither device, only the two entries.
class MergedDeviceEntry final : public DeviceEntry {
 public:
  MergedDeviceEntry(std::shared_ptr<const DeviceEntry> direct,
                    std::shared_ptr<const DeviceEntry> shared)
      : direct_(std::move(direct)), shared_(std::move(shared)) {}

  HRESULT friendlyName(std::u16string* name) const override { return direct_->friendlyName(name); }

  HRESULT open(std::unique_ptr<DeviceSource>* source) const override {
    const HRESULT hr = direct_->open(source);
    if (hr != HRESULT_DEVICE_BUSY) return hr;
    // The program that holds the node may share its picture through the server.
    if (SUCCEEDED(shared_->open(source)) && *source) {
      qCInfo(lcDevice, "%s is busy; showing the picture shared through PipeWire",
             direct_->node().path.c_str());
      return S_OK;
    }
    source->reset();
    return hr;
  }

  DeviceNode node() const override { return direct_->node(); }

 private:
  std::shared_ptr<const DeviceEntry> direct_;
  std::shared_ptr<const DeviceEntry> shared_;
};

}  // namespace

std::vector<std::shared_ptr<const DeviceEntry>> mergeSharedDevices(
    std::vector<std::shared_ptr<const DeviceEntry>> entries) {
  std::vector<DeviceNode> nodes;
  nodes.reserve(entries.size());
  // The first direct entry of each node.
  std::map<std::string, std::size_t> directByPath;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    nodes.push_back(entries[i]->node());
    if (!nodes[i].path.empty() && !nodes[i].shared) directByPath.try_emplace(nodes[i].path, i);
  }
  // For each direct entry, the first shared entry of its node; every shared entry of a node
  // listed directly is left out, a further one being the same camera again.
  std::vector<std::shared_ptr<const DeviceEntry>> sharedOf(entries.size());
  std::vector<bool> folded(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!nodes[i].shared) continue;
    const auto direct = directByPath.find(nodes[i].path);
    if (direct == directByPath.end()) continue;
    folded[i] = true;
    if (!sharedOf[direct->second]) sharedOf[direct->second] = entries[i];
  }
  std::vector<std::shared_ptr<const DeviceEntry>> merged;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (folded[i]) continue;
    if (sharedOf[i])
      merged.push_back(
          std::make_shared<MergedDeviceEntry>(std::move(entries[i]), std::move(sharedOf[i])));
    else
      merged.push_back(std::move(entries[i]));
  }
  return merged;
}
