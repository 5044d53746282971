#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Sets up, builds and starts the viewer. Without a camera it uses the built-in virtual
# camera; without a display it says how to run it under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNELO_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target tarnelo

if ! compgen -G "/dev/video*" >/dev/null && [[ -z "${TARNELO_VIRTUAL_CAMERA:-}" ]]; then
  echo "No camera attached: starting with the virtual camera (TARNELO_VIRTUAL_CAMERA=1)."
  export TARNELO_VIRTUAL_CAMERA=1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found. Tarnelo is a desktop program; to try it without a screen run:"
  echo "  TARNELO_VIRTUAL_CAMERA=1 xvfb-run -a -s '-screen 0 1024x768x24' build-run/app/tarnelo"
  echo "and to see it, take a picture of that screen from inside the same server:"
  echo "  TARNELO_VIRTUAL_CAMERA=1 xvfb-run -a -s '-screen 0 1024x768x24' \\"
  echo "    sh -c 'build-run/app/tarnelo & sleep 3; import -window root shot.png; kill \$!'"
  exit 1
fi
exec build-run/app/tarnelo "$@"
