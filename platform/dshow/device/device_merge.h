// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// One camera, one entry: a V4L2 node listed both directly and through a media server becomes
// one entry that opens the node directly and, when it is busy, through the server.
#pragma once

#include <memory>
#include <vector>

#include "platform/dshow/device/device_source.h"

// `entries` in enumeration order, with every shared entry (DeviceNode::shared) whose node a
// direct entry of the list also shows folded into that direct entry. The merged entry keeps
// the direct entry's place, name and node; its open() opens the node directly and, only when
// that fails with HRESULT_DEVICE_BUSY (another program holds the node), opens the shared entry
// instead; a failure of the shared entry then gives the direct entry's busy result. Entries are
// matched by their node's path, never by name; nothing is opened while merging.
std::vector<std::shared_ptr<const DeviceEntry>> mergeSharedDevices(
    std::vector<std::shared_ptr<const DeviceEntry>> entries);
