// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The V4L2 controls behind the control sets and the amplifier.
#include "platform/dshow/v4l2/v4l2_control_access.h"

#include "platform/dshow/v4l2/v4l2_error.h"

HRESULT V4l2ControlAccess::readControl(std::uint32_t id, std::int32_t* value) const {
  const int r = getV4l2Control(node_, id, value);
  return r < 0 ? hresultFromErrno(r) : S_OK;
}

HRESULT V4l2ControlAccess::writeControl(std::uint32_t id, std::int32_t value) {
  const int r = setV4l2Control(node_, id, value);
  return r < 0 ? hresultFromErrno(r) : S_OK;
}

HRESULT V4l2ControlAccess::describeControl(std::uint32_t id, DeviceControl* now) const {
  const int r = queryV4l2Control(node_, id, now);
  return r < 0 ? hresultFromErrno(r) : S_OK;
}
