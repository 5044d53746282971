// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The controls of a V4L2 device: their descriptions, values and menus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/device/control_sets.h"
#include "platform/dshow/v4l2/v4l2_node.h"

// A control as VIDIOC_QUERYCTRL describes it, and a menu's item (VIDIOC_QUERYMENU): the
// device seam's form, which the control sets read.
using V4l2MenuItem = DeviceMenuItem;
using V4l2Control = DeviceControl;

// Every control of the node, in the driver's order (control class headings included),
// skipping disabled ones. A driver without V4L2_CTRL_FLAG_NEXT_CTRL is asked for the
// standard user controls one by one.
std::vector<V4l2Control> queryV4l2Controls(const V4l2Node& node);

// The control's description as it is now (flags change: an automatic mode makes its manual
// control inactive). Returns 0 or -errno.
int queryV4l2Control(const V4l2Node& node, std::uint32_t id, V4l2Control* out);

// VIDIOC_G_CTRL and VIDIOC_S_CTRL. Return 0 or -errno.
int getV4l2Control(const V4l2Node& node, std::uint32_t id, std::int32_t* value);
int setV4l2Control(const V4l2Node& node, std::uint32_t id, std::int32_t value);

// The control with `id` in `controls`, or null.
const V4l2Control* findV4l2Control(const std::vector<V4l2Control>& controls, std::uint32_t id);
