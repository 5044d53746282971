// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The image controls page: the device's video processing amplifier (IAMVideoProcAmp).
#pragma once

#include "platform/com/guid.h"
#include "platform/com/types.h"

// One slider per amplifier property the device answers, with an "Auto" box where the property
// has an automatic mode; Apply writes the changed ones. Any device source may list it; the
// virtual camera does.
// {3F0C2A61-8D4E-4B7A-A1C5-6E2B9D0F7A31}
inline constexpr CLSID CLSID_VideoControlsPage{
    0x3f0c2a61, 0x8d4e, 0x4b7a, {0xa1, 0xc5, 0x6e, 0x2b, 0x9d, 0x0f, 0x7a, 0x31}};

// The page's class factory.
HRESULT createVideoControlsPage(REFIID riid, void** ppv);
