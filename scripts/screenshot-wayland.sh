#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Takes the README's picture of the viewer on Wayland (docs/wayland.png): the viewer with the
# virtual camera running on a headless weston, the camera started over the accessibility bus,
# the compositor's output photographed by weston-screenshooter.
#
#   scripts/screenshot-wayland.sh [PROGRAM]     PROGRAM: the built viewer (default build/app/tarnelo)
#
# Needs weston, qt6-wayland, at-spi2-core and python3-pyatspi (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/app/tarnelo}")
[[ -x "$program" ]] || { echo "screenshot-wayland: $program is not built" >&2; exit 1; }

# Runs itself again inside a session bus of its own.
if [[ -z "${SCREENSHOT_INSIDE:-}" ]]; then
  exec env SCREENSHOT_INSIDE=1 dbus-run-session -- "$0" "$program"
fi

source scripts/wayland-common.sh
start_weston 1024 768 || { echo "screenshot-wayland: weston did not start" >&2; exit 1; }
shots=$(mktemp -d)
on_weston QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TARNELO_VIRTUAL_CAMERA=1 \
  "$program" >/dev/null 2>&1 &
viewer=$!
trap 'kill $viewer 2>/dev/null || true; stop_weston; rm -rf "$shots"' EXIT

press "Start Camera"
sleep 2
(cd "$shots" && on_weston weston-screenshooter)
mkdir -p docs
cp "$shots"/wayland-screenshot-*.png docs/wayland.png
echo "wrote docs/wayland.png"
