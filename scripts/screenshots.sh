#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Takes the README's pictures of the viewer in a virtual X server with the virtual camera: the
# live view's context menu (docs/context-menu.png) and the frame rate (docs/frame-rate.png).
#
#   scripts/screenshots.sh [PROGRAM]     PROGRAM: the built viewer (default build/app/tarnelo)
#
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/app/tarnelo}")
[[ -x "$program" ]] || { echo "screenshots: $program is not built" >&2; exit 1; }
mkdir -p docs

# Runs itself again inside a virtual X server.
if [[ -z "${SCREENSHOTS_INSIDE:-}" ]]; then
  exec env SCREENSHOTS_INSIDE=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program"
fi

TARNELO_VIRTUAL_CAMERA=1 QT_QPA_PLATFORM=xcb "$program" >/dev/null 2>&1 &
viewer=$!
trap 'kill $viewer 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Tarnelo$' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
area="${WIDTH}x${HEIGHT}+${X}+${Y}"

# "Start Camera", then the menu over the running picture.
xdotool mousemove --window "$window" 677 172 click 1
sleep 2
xdotool mousemove --window "$window" 240 110 click 3
sleep 1
import -window root -crop "$area" +repage docs/context-menu.png
xdotool key Escape

# The frame rate, once it has been measured (after 60 frames).
xdotool key ctrl+i
sleep 3
import -window root -crop "$area" +repage docs/frame-rate.png
echo "screenshots: docs/context-menu.png docs/frame-rate.png"
