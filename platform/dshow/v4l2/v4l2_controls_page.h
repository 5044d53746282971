// The controls page of V4L2 devices: every control of the device.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"

// The device's controls, read and written through IKsPropertySet with Tarnelo's V4L2 control
// sets (v4l2_ks_properties.h): a slider for each integer, a check box for each boolean, a list
// for each menu, a push button for each button, headings for the control classes. A change
// reaches the device at once, so the picture shows it; Apply keeps the changes, and a page
// closed without Apply puts back the values it found. While it is open the page follows the
// values, ranges and flags that another program or the device itself changes, through the
// object's IControlChangeNotify when it has one.
// {D82D3EAE-3A38-404D-A9F5-733D6E1C8C3B}
inline constexpr CLSID CLSID_TarneloV4l2ControlsPage{
    0xd82d3eae, 0x3a38, 0x404d, {0xa9, 0xf5, 0x73, 0x3d, 0x6e, 0x1c, 0x8c, 0x3b}};

// The page's class factory.
HRESULT createV4l2ControlsPage(REFIID riid, void** ppv);
