// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The window manager's close request (WM_DELETE_WINDOW) sent to an X window, as a close
// button sends it: for the end-to-end test and the soak's exit runs.
#pragma once

#include <cstdint>

// Sends the request to `window` on the display of $DISPLAY; true when the X server took it.
bool requestWindowClose(std::uint32_t window);
