#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Installs the Debian packages Tarnelo needs to build, test and run. Idempotent: quiet when
# everything is present, and runs `apt-get update` only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ lld pkg-config dpkg-dev file
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
  libjpeg62-turbo-dev libturbojpeg0-dev libjpeg-turbo-progs libudev-dev
  libpipewire-0.3-dev libspa-0.2-dev pipewire pipewire-bin libspa-0.2-modules dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev gdb
  libyuv-dev libswscale-dev libavcodec-dev libavutil-dev libavformat-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick x11-utils libxcb1-dev
  at-spi2-core python3-pyatspi qt6-wayland weston
  fonts-dejavu-core desktop-file-utils librsvg2-bin lintian appstream reuse
  qemu-system-x86 kmod make xz-utils udev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
