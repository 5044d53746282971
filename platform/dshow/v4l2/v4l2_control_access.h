// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A V4L2 device's controls as the device seam reaches them (DeviceControlAccess), for the
// kernel-streaming property sets and the amplifier.
#pragma once

#include <cstdint>

#include "platform/dshow/device/control_sets.h"
#include "platform/dshow/v4l2/v4l2_controls.h"

// Reads and sets one node's controls with VIDIOC_G_CTRL, VIDIOC_S_CTRL and VIDIOC_QUERYCTRL.
// Threads: the user-interface thread. Borrows the node for its life.
class V4l2ControlAccess final : public DeviceControlAccess {
 public:
  explicit V4l2ControlAccess(const V4l2Node& node) : node_(node) {}
  HRESULT readControl(std::uint32_t id, std::int32_t* value) const override;
  HRESULT writeControl(std::uint32_t id, std::int32_t value) override;
  HRESULT describeControl(std::uint32_t id, DeviceControl* now) const override;

 private:
  const V4l2Node& node_;
};
