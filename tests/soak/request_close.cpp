// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Sends a window the window manager's close request, for scripts/soak.sh.
// Usage: request_close WINDOW_ID (decimal). Exits 0 when the X server took the request.
#include <cstdint>
#include <cstdlib>

#include "tests/support/window_close_request.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return requestWindowClose(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10))) ? 0 : 1;
}
