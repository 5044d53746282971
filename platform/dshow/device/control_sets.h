// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tarnelo's kernel-streaming property sets (pages/camera_controls_page.h) answered over a
// camera's controls. V4L2 cameras answer them with their own controls, PipeWire nodes with the
// properties PipeWire's V4L2 support gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/dshow_types.h"
#include "platform/dshow/pages/camera_controls_page.h"

struct DeviceMenuItem {
  std::uint32_t index = 0;
  // The item's name; for an integer menu its value in decimal.
  std::string name;
};

// One control, as VIDIOC_QUERYCTRL describes it.
struct DeviceControl {
  std::uint32_t id = 0;
  std::uint32_t type = 0;  // V4L2_CTRL_TYPE_*
  std::string name;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  std::int32_t defaultValue = 0;
  std::uint32_t flags = 0;  // V4L2_CTRL_FLAG_*
  // The items a menu offers, in index order; empty for other types.
  std::vector<DeviceMenuItem> menu;
};

// One control as a batch reads it (DeviceControlAccess::readControls).
struct ControlReading {
  std::uint32_t id = 0;
  bool wantValue = true;  // false for a control without a value (a button, write-only)
  // The description now when `described` is S_OK; as listed when the device was opened else.
  DeviceControl now;
  HRESULT described = E_FAIL;
  std::int32_t value = 0;  // valid when `read` is S_OK
  HRESULT read = E_FAIL;
};

// How the sets reach a device's controls. Each call answers S_OK or the failure's code.
class DeviceControlAccess {
 public:
  virtual ~DeviceControlAccess() = default;
  virtual HRESULT readControl(std::uint32_t id, std::int32_t* value) const = 0;
  virtual HRESULT writeControl(std::uint32_t id, std::int32_t value) = 0;
  // The control's description as it is now (ranges and flags that change); a failure keeps
  // the description read when the device was opened.
  virtual HRESULT describeControl(std::uint32_t id, DeviceControl* now) const = 0;
  // Describes each control of `readings` and reads its value where it wants one. A device
  // behind a daemon answers them together, all within one bound; by default each is one
  // describeControl and one readControl.
  virtual void readControls(std::vector<ControlReading>* readings) const;
};

// The three sets over one device's controls (read when the device was opened, in the
// device's order), reaching the device through `access`.
// Threads: the user-interface thread. Borrows both for its life.
class DeviceControlSets {
 public:
  DeviceControlSets(DeviceControlAccess& access, const std::vector<DeviceControl>& controls)
      : access_(access), controls_(controls) {}

  HRESULT get(REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned) const;
  HRESULT set(REFGUID set, DWORD id, const void* data, DWORD size);
  HRESULT query(REFGUID set, DWORD id, DWORD* support) const;

 private:
  const DeviceControl* find(DWORD id) const;
  // The control a ControlInfo property id names.
  const DeviceControl* infoControl(DWORD id) const;
  HRESULT getValue(DWORD id, void* data, DWORD size, DWORD* returned) const;
  HRESULT getInfo(DWORD id, void* data, DWORD size, DWORD* returned) const;
  HRESULT getMenu(DWORD id, void* data, DWORD size, DWORD* returned) const;
  HRESULT getState(DWORD id, void* data, DWORD size, DWORD* returned) const;

  DeviceControlAccess& access_;
  const std::vector<DeviceControl>& controls_;
};
