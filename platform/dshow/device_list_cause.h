// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Why the list of video capture devices is empty: Tarnelo's own addition beside the DirectShow
// interfaces, which give no way to say why a category has no device.
#pragma once

#include <string>

// Why the system device enumerator's last listing of the video input category came out empty,
// when a device source knows a cause (the desktop's camera portal refused access to the
// cameras, or there is no portal): words for the user (UTF-8) without a final full stop. Empty
// when that listing had a device or no cause is known. Every listing sets it anew. Any thread.
std::string lastEmptyDeviceListCause();
