#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Runs a command as a client of a headless weston of its own (Qt's wayland platform), for the
# window tests on Wayland; ends with the command's status.
#
#   tests/app/on_weston.sh COMMAND [ARGUMENT...]
set -uo pipefail
source "$(dirname "$0")/../../scripts/wayland-common.sh"
start_weston 1024 768 || { echo "on_weston: weston did not start" >&2; exit 1; }
on_weston QT_QPA_PLATFORM=wayland "$@"
status=$?
stop_weston
exit "$status"
