// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The controls page of V4L2 devices, and of PipeWire nodes with controls: every control.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"
#include "platform/dshow/device/control_sets.h"

// The device's controls, read and written through IKsPropertySet with Tarnelo's V4L2 control
// sets (device/control_sets.h): a slider for each integer, a check box for each boolean, a list
// for each menu, a push button for each button, headings for the control classes. A change
// reaches the device at once, so the picture shows it; Apply keeps the changes, and a page
// closed without Apply puts back the values it found. While it is open the page follows the
// values, ranges and flags that another program or the device itself changes, through the
// object's IControlChangeNotify when it has one. Its class: CLSID_TarneloV4l2ControlsPage
// (device/control_sets.h).

// The page's class factory.
HRESULT createV4l2ControlsPage(REFIID riid, void** ppv);
