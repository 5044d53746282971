// The property pages of V4L2 devices: every control of the device, and its capture format.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"

// The device's controls, read and written through IKsPropertySet with Tarnelo's V4L2 control
// sets (v4l2_ks_properties.h): a slider for each integer, a check box for each boolean, a list
// for each menu, a push button for each button, headings for the control classes. A change
// reaches the device at once, so the picture shows it; Apply keeps the changes, and a page
// closed without Apply puts back the values it found.
// {D82D3EAE-3A38-404D-A9F5-733D6E1C8C3B}
inline constexpr CLSID CLSID_TarneloV4l2ControlsPage{
    0xd82d3eae, 0x3a38, 0x404d, {0xa9, 0xf5, 0x73, 0x3d, 0x6e, 0x1c, 0x8c, 0x3b}};

// The capture format through IAMStreamConfig: format, size and frame rate, each a list of what
// the device offers for the choices above it. Apply sets the format.
// {08445C7C-99ED-484D-AE9D-D1A5763A98E3}
inline constexpr CLSID CLSID_TarneloV4l2FormatPage{
    0x08445c7c, 0x99ed, 0x484d, {0xae, 0x9d, 0xd1, 0xa5, 0x76, 0x3a, 0x98, 0xe3}};

// Registers both page classes with the class registry. Idempotent and thread-safe.
void registerV4l2PropertyPages();

// The class factories of the two pages.
HRESULT createV4l2ControlsPage(REFIID riid, void** ppv);
HRESULT createV4l2FormatPage(REFIID riid, void** ppv);
