# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Helpers for running the viewer on Wayland (sourced, not run): a headless weston of its own and
# the viewer's buttons pressed over the accessibility bus, since a Wayland compositor takes no
# injected input. Run inside a session bus of its own (dbus-run-session).

# start_weston WIDTH HEIGHT: a headless weston drawing with pixman into memory, with an output
# of that size, in a runtime folder of its own, --debug so that weston-screenshooter may
# photograph it; sets weston_pid, weston_runtime and weston_socket (weston_pid stays empty when
# it did not start within 10 s).
start_weston() {
  weston_runtime=$(mktemp -d)
  chmod 700 "$weston_runtime"
  weston_socket=tarnelo-weston
  XDG_RUNTIME_DIR=$weston_runtime weston --backend=headless-backend.so --use-pixman \
    --width="$1" --height="$2" --socket="$weston_socket" --idle-time=0 --debug >/dev/null 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [[ -S $weston_runtime/$weston_socket ]] && break
    sleep 0.1
  done
  if [[ ! -S $weston_runtime/$weston_socket ]]; then
    stop_weston
    return 1
  fi
  sleep 0.5 # the desktop shell draws the background and the panel
}

# stop_weston: ends weston and removes its runtime folder.
stop_weston() {
  if [[ -n ${weston_pid:-} ]]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  [[ -n ${weston_runtime:-} ]] && rm -rf "$weston_runtime"
  weston_pid=""
  weston_runtime=""
}

# on_weston COMMAND...: runs COMMAND as a client of that weston.
on_weston() {
  env -u DISPLAY XDG_RUNTIME_DIR="$weston_runtime" WAYLAND_DISPLAY="$weston_socket" "$@"
}

# press NAME: presses the viewer's shown button NAME over the accessibility bus (the viewer
# runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
press() {
  /usr/bin/python3 tests/app/atspi_client.py press tarnelo "$1"
}
