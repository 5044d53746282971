#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Measures the real viewer's processor use on a Wayland compositor beside an X server, in one
# run: `tarnelo` with the virtual camera at 1920 x 1080 and 30 frames a second, once on a
# headless weston (pixman, Qt's wayland platform) and once on Xvfb (Qt's xcb platform), the
# window at its own size (784 x 507: no window can be resized from outside on Wayland) and the
# camera started over the accessibility bus on both. After a warm-up it reads the
# user-interface thread's, the whole process's and the display server's processor time from
# /proc over SECONDS seconds and prints each as a share of one core, with the frames shown per
# second from the viewer's latency log. The table is also written into docs/performance.md,
# between its "measure-desktops" markers.
#
#   bash scripts/measure-desktops.sh [SECONDS]        (default 20)
#
# MEASURE_FORMAT=MJPG measures another format of the camera (default YUY2). BUILD_DIR and
# PROGRAM choose the program as for scripts/measure-viewer.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs itself again inside a session bus of its own.
if [[ -z "${MEASURE_INSIDE:-}" ]]; then
  exec env MEASURE_INSIDE=1 dbus-run-session -- bash "$0" "$@"
fi

seconds=${1:-20}
format=${MEASURE_FORMAT:-YUY2}
build=${BUILD_DIR:-build-run}
warmup=4

source scripts/measure-common.sh
viewer_program "$build"
source scripts/wayland-common.sh

xvfb_pid=""
program_pid=""
weston_pid=""

# measure DISPLAY: prints "DISPLAY UI% PROCESS% SERVER% FPS NOTE" for "wayland" or "x11". Runs
# in a subshell of its own, which ends its display server and viewer however it ends.
measure() {
  local kind=$1 log server_pid ui0 all0 server0 ui1 all1 server1 lines0 lines1 note=""
  local -a place
  log=$(mktemp)
  trap "stop_programs; stop_weston; rm -f '$log'" EXIT
  if [[ $kind == wayland ]]; then
    start_weston 1920 1200 || { echo "$kind - - - - weston did not start"; return; }
    place=(XDG_RUNTIME_DIR="$weston_runtime" WAYLAND_DISPLAY="$weston_socket" QT_QPA_PLATFORM=wayland)
    server_pid=$weston_pid
  else
    start_display 1920 1080
    [[ -n $display ]] || { echo "$kind - - - - Xvfb did not start"; return; }
    place=(DISPLAY="$display" QT_QPA_PLATFORM=xcb)
    server_pid=$xvfb_pid
  fi
  env -u DISPLAY -u WAYLAND_DISPLAY "${place[@]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    TARNELO_VIRTUAL_CAMERA=1 TARNELO_VIRTUAL_CAMERA_FORMAT="$format" \
    TARNELO_VIRTUAL_CAMERA_SIZE=1920x1080 TARNELO_LATENCY_LOG="$log" "$program" >/dev/null 2>&1 &
  program_pid=$!
  press "Start Camera" 2>/dev/null || note="not started"
  sleep "$warmup"
  ui0=$(cpu_ticks "/proc/$program_pid/task/$program_pid/stat")
  all0=$(cpu_ticks "/proc/$program_pid/stat")
  server0=$(cpu_ticks "/proc/$server_pid/stat")
  lines0=$(wc -l <"$log")
  sleep "$seconds"
  ui1=$(cpu_ticks "/proc/$program_pid/task/$program_pid/stat")
  all1=$(cpu_ticks "/proc/$program_pid/stat")
  server1=$(cpu_ticks "/proc/$server_pid/stat")
  lines1=$(wc -l <"$log")
  echo "$kind $(core_share $((ui1 - ui0)) "$seconds") $(core_share $((all1 - all0)) "$seconds")" \
    "$(core_share $((server1 - server0)) "$seconds")" \
    "$(awk -v n=$((lines1 - lines0)) -v s="$seconds" 'BEGIN { printf "%.1f", n / s }') $note"
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
results=()
for kind in wayland x11; do
  line=$(measure "$kind")
  echo "$line"
  results+=("$line")
done

cpu=$(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
table=$(
  echo "Measured $(date -u +%Y-%m-%d) with \`scripts/measure-desktops.sh $seconds\`${PROGRAM:+ (program $PROGRAM)}: $cpu, $(nproc) cores;"
  echo "virtual camera at 1920 × 1080, $format, 30 frames a second; window at its own size"
  echo "(784 × 507, the picture's top-left part shows); the camera started over the accessibility bus"
  echo "(Qt's AT-SPI bridge on in both). Processor time over $seconds s after a ${warmup}-s warm-up, as a"
  echo "share of one core; the display server is weston or Xvfb. Load average before the run: $load."
  echo
  echo "| Display | User-interface thread | Whole process | Display server | Frames shown /s | Note |"
  echo "|---|---|---|---|---|---|"
  for line in "${results[@]}"; do
    read -r kind ui all server fps note <<<"$line"
    name="Xvfb (xcb)"
    [[ $kind == wayland ]] && name="weston, headless, pixman (wayland)"
    echo "| $name | $ui % | $all % | $server % | $fps | ${note:-} |"
  done
)
echo
echo "$table"
write_doc_table measure-desktops "$table" "Wayland beside X"
