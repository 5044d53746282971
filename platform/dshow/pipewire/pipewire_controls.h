// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A PipeWire node's controls: its PropInfo parameters in V4L2's terms, their values in its
// Props parameter, and the Props parameter that sets one.
#pragma once

#include <spa/pod/builder.h>
#include <spa/pod/pod.h>

#include <cstdint>
#include <optional>

#include "platform/dshow/device/control_sets.h"

// One control of a node: the property PipeWire names it by, and the control it is offered as.
// PipeWire's V4L2 support gives a camera's brightness, contrast, saturation, hue, gamma,
// exposure, gain and sharpness properties of their own and every other control the property
// SPA_PROP_START_CUSTOM + its V4L2 id; the offered control takes that V4L2 id back.
struct PipeWireControl {
  std::uint32_t property = 0;
  bool flag = false;  // a Bool property (a V4L2 boolean control), set as a Bool
  DeviceControl control;
};

// The control a PropInfo parameter describes: an integer with its range and step (a range's
// default as the default), a flag, or an integer with labels (a menu); nothing for a property
// that is no camera control (volume, a device path) or of another type.
std::optional<PipeWireControl> controlOfPropInfo(const spa_pod* param);

// The value a Props parameter holds for `control` (an Int, a Bool as 0 or 1); nothing when it
// holds none.
std::optional<std::int32_t> valueInProps(const spa_pod* props, const PipeWireControl& control);

// The Props parameter that sets `control` to `value`.
const spa_pod* buildPropsParam(spa_pod_builder* builder, const PipeWireControl& control,
                               std::int32_t value);
