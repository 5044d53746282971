// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The capture format page, for every device source: format, size and frame rate.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"

// The capture format through IAMStreamConfig: a list of the formats, the sizes the chosen
// format comes in, and the frame rates of the chosen size (the capability's fastest and
// slowest and the common rates between; "as the device sends" for a capability without
// one). Apply sets the format; the capture layer keeps the graph stopped while the page is
// open.
// {3F0C2A62-8D4E-4B7A-A1C5-6E2B9D0F7A31}
inline constexpr CLSID CLSID_VideoFormatPage{
    0x3f0c2a62, 0x8d4e, 0x4b7a, {0xa1, 0xc5, 0x6e, 0x2b, 0x9d, 0x0f, 0x7a, 0x31}};

// The page's class factory.
HRESULT createVideoFormatPage(REFIID riid, void** ppv);
