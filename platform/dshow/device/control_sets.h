// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Tarnelo's kernel-streaming property sets over a camera's controls, in V4L2's terms (ids,
// types and flags), and the controls page class that reads them. V4L2 cameras answer them with
// their own controls, PipeWire nodes with the properties PipeWire's V4L2 support gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/dshow/dshow_types.h"

// Property sets answered by IKsPropertySet on the source filter of a camera with controls.
//
// PROPSETID_TarneloV4l2Control {BE257017-009F-4C23-A5E0-AFDAAFD4F5FB}
//   Property id: a V4L2 control id (V4L2_CID_*, or a driver's own).
//   Data: one LONG, the control's value (VIDIOC_G_CTRL / VIDIOC_S_CTRL); for a button any
//   value presses it. Get, unless the control is write-only or a button; Set, unless it is
//   read-only.
//
// PROPSETID_TarneloV4l2ControlInfo {13BAAA3C-D027-4E92-A979-960196887F57}
//   Property id: a control id, or kTarneloV4l2NextControl | id for the control after `id`
//   (kTarneloV4l2NextControl alone gives the first), as VIDIOC_QUERYCTRL walks them.
//   Data: one TarneloV4l2ControlInfo, its range and flags as the driver reports them now.
//   Get only.
//
// PROPSETID_TarneloV4l2ControlMenu {B15FA0F3-2AEA-4DF0-B620-04ED2A03EA51}
//   Property id: the id of a menu or integer menu control.
//   Data: a TarneloV4l2MenuItem per item the menu offers, in index order. Get only; a Get
//   without data, or with too little room, gives the size needed in *returned (with
//   HRESULT_FROM_WIN32(ERROR_MORE_DATA) for too little room).
inline constexpr GUID PROPSETID_TarneloV4l2Control{
    0xbe257017, 0x009f, 0x4c23, {0xa5, 0xe0, 0xaf, 0xda, 0xaf, 0xd4, 0xf5, 0xfb}};
inline constexpr GUID PROPSETID_TarneloV4l2ControlInfo{
    0x13baaa3c, 0xd027, 0x4e92, {0xa9, 0x79, 0x96, 0x01, 0x96, 0x88, 0x7f, 0x57}};
inline constexpr GUID PROPSETID_TarneloV4l2ControlMenu{
    0xb15fa0f3, 0x2aea, 0x4df0, {0xb6, 0x20, 0x04, 0xed, 0x2a, 0x03, 0xea, 0x51}};

inline constexpr DWORD kTarneloV4l2NextControl = 0x80000000;  // V4L2_CTRL_FLAG_NEXT_CTRL

// HRESULT_FROM_WIN32(ERROR_MORE_DATA).
inline constexpr HRESULT kHresultMoreData = static_cast<HRESULT>(0x800700EAu);

struct TarneloV4l2ControlInfo {
  DWORD id;
  DWORD type;  // V4L2_CTRL_TYPE_*
  LONG minimum;
  LONG maximum;
  LONG step;
  LONG defaultValue;
  DWORD flags;  // V4L2_CTRL_FLAG_*, as they are now
  DWORD menuItems;
  char name[32];  // UTF-8, NUL-terminated
};
static_assert(sizeof(TarneloV4l2ControlInfo) == 64);

struct TarneloV4l2MenuItem {
  DWORD index;
  char name[32];  // UTF-8, NUL-terminated; an integer menu's value in decimal
};
static_assert(sizeof(TarneloV4l2MenuItem) == 36);

// The controls page (its class lives with the V4L2 source, which registers it): every control
// of the sets above, read and written through IKsPropertySet.
// {D82D3EAE-3A38-404D-A9F5-733D6E1C8C3B}
inline constexpr CLSID CLSID_TarneloV4l2ControlsPage{
    0xd82d3eae, 0x3a38, 0x404d, {0xa9, 0xf5, 0x73, 0x3d, 0x6e, 0x1c, 0x8c, 0x3b}};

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

// How the sets reach a device's controls. Each call answers S_OK or the failure's code.
class DeviceControlAccess {
 public:
  virtual ~DeviceControlAccess() = default;
  virtual HRESULT readControl(std::uint32_t id, std::int32_t* value) const = 0;
  virtual HRESULT writeControl(std::uint32_t id, std::int32_t value) = 0;
  // The control's description as it is now (ranges and flags that change); a failure keeps
  // the description read when the device was opened.
  virtual HRESULT describeControl(std::uint32_t id, DeviceControl* now) const = 0;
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

  DeviceControlAccess& access_;
  const std::vector<DeviceControl>& controls_;
};
