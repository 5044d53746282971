// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The video processing amplifier (IAMVideoProcAmp) over a camera's controls in V4L2's terms.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/device/control_sets.h"
#include "platform/dshow/device/device_source.h"

// Which controls serve one amplifier property.
struct ProcAmpMapping {
  LONG property;           // VideoProcAmp_*
  std::uint32_t control;   // the manual value
  std::uint32_t autoMode;  // the automatic mode (a boolean control), or 0
};

// Brightness, contrast, hue (with V4L2_CID_HUE_AUTO), saturation, sharpness, gamma, white
// balance (V4L2_CID_WHITE_BALANCE_TEMPERATURE with V4L2_CID_AUTO_WHITE_BALANCE), backlight
// compensation and gain (with V4L2_CID_AUTOGAIN). ColorEnable is V4L2_CID_COLORFX, see below.
const std::vector<ProcAmpMapping>& procAmpMappings();

// The amplifier of one camera, over its controls (a V4L2 device's own, or a PipeWire node's
// properties as V4L2 controls) and the access that reads and sets them.
//
// ColorEnable has no control of its own in V4L2; on a device whose colour effects menu
// (V4L2_CID_COLORFX) offers both "none" and "black and white" it is 1 for any effect but black
// and white, and setting it chooses between those two.
//
// Setting a manual value (VideoProcAmp_Flags_Manual, or no flag) first switches the automatic
// mode off; setting VideoProcAmp_Flags_Auto switches it on and leaves the value alone. A
// property whose control the camera lacks answers E_PROP_ID_UNSUPPORTED.
//
// Threads: called on the user-interface thread; the controls were listed when the device was
// opened and do not change. Borrows both arguments for its life.
class ControlProcAmp {
 public:
  ControlProcAmp(DeviceControlAccess& access, const std::vector<DeviceControl>& controls)
      : access_(access), controls_(controls) {}

  // Whether the camera has any of the properties.
  bool any() const;
  HRESULT range(LONG property, ProcAmpRange* out) const;
  HRESULT get(LONG property, LONG* value, LONG* flags) const;
  HRESULT set(LONG property, LONG value, LONG flags);

 private:
  struct Property {
    const DeviceControl* control = nullptr;
    const DeviceControl* autoMode = nullptr;
  };
  const DeviceControl* findControl(std::uint32_t id) const;
  Property find(LONG property) const;
  bool colorEnableSupported() const;

  DeviceControlAccess& access_;
  const std::vector<DeviceControl>& controls_;
};
