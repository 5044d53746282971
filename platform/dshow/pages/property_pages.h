// The runtime's generic property pages: image controls (IAMVideoProcAmp) and capture format
// (IAMStreamConfig). Any device source may list them; the virtual camera does.
#pragma once

#include "platform/dshow/dshow_interfaces.h"

// {3F0C2A61-8D4E-4B7A-A1C5-6E2B9D0F7A31}
inline constexpr CLSID CLSID_VideoControlsPage{
    0x3f0c2a61, 0x8d4e, 0x4b7a, {0xa1, 0xc5, 0x6e, 0x2b, 0x9d, 0x0f, 0x7a, 0x31}};
// {3F0C2A62-8D4E-4B7A-A1C5-6E2B9D0F7A31}
inline constexpr CLSID CLSID_VideoFormatPage{
    0x3f0c2a62, 0x8d4e, 0x4b7a, {0xa1, 0xc5, 0x6e, 0x2b, 0x9d, 0x0f, 0x7a, 0x31}};

// Registers both page classes with the class registry.
void registerVideoPropertyPages();
