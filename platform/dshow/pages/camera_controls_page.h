// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The controls page of every camera (a V4L2 device's controls, a PipeWire node's properties as
// such controls), and the property sets through which it reads and writes them.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"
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
//
// PROPSETID_TarneloV4l2ControlState {243DCE93-F91E-4EF3-BC9C-39DCD81D17A8}
//   Property id: 0 for every control, in the device's order, or a control id for that one.
//   Data: a TarneloV4l2ControlState per control: its description as ControlInfo gives it and
//   its value as Control gives it, all read together, so that a device behind a daemon answers
//   them in one wait (one bound for all). Get only; a Get without data, or with too little
//   room, gives the size needed in *returned (with kHresultMoreData for too little room)
//   without reaching the device.
inline constexpr GUID PROPSETID_TarneloV4l2Control{
    0xbe257017, 0x009f, 0x4c23, {0xa5, 0xe0, 0xaf, 0xda, 0xaf, 0xd4, 0xf5, 0xfb}};
inline constexpr GUID PROPSETID_TarneloV4l2ControlInfo{
    0x13baaa3c, 0xd027, 0x4e92, {0xa9, 0x79, 0x96, 0x01, 0x96, 0x88, 0x7f, 0x57}};
inline constexpr GUID PROPSETID_TarneloV4l2ControlMenu{
    0xb15fa0f3, 0x2aea, 0x4df0, {0xb6, 0x20, 0x04, 0xed, 0x2a, 0x03, 0xea, 0x51}};
inline constexpr GUID PROPSETID_TarneloV4l2ControlState{
    0x243dce93, 0xf91e, 0x4ef3, {0xbc, 0x9c, 0x39, 0xdc, 0xd8, 0x1d, 0x17, 0xa8}};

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

struct TarneloV4l2ControlState {
  TarneloV4l2ControlInfo info;  // the range and flags as they are now, or as first listed
  LONG value;                   // valid when valueResult is S_OK
  HRESULT valueResult;          // why the value could not be read (a button has none)
};
static_assert(sizeof(TarneloV4l2ControlState) == 72);

// The page's class, registered with the other classes (register_classes.cpp).
// {D82D3EAE-3A38-404D-A9F5-733D6E1C8C3B}
inline constexpr CLSID CLSID_TarneloCameraControlsPage{
    0xd82d3eae, 0x3a38, 0x404d, {0xa9, 0xf5, 0x73, 0x3d, 0x6e, 0x1c, 0x8c, 0x3b}};

// The device's controls, read and written through IKsPropertySet with the sets above: a slider
// for each integer, a check box for each boolean, a list for each menu, a push button for each
// button, headings for the control classes. A change reaches the device at once, so the picture
// shows it; Apply keeps the changes, and a page closed without Apply puts back the values it
// found. While it is open the page follows the values, ranges and flags that another program or
// the device itself changes, through the object's IControlChangeNotify (control_changes.h) when
// it has one.

// The page's class factory.
HRESULT createCameraControlsPage(REFIID riid, void** ppv);
