#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Measures the real viewer's processor use and latency: `tarnelo` in a virtual X server (Xvfb)
# with the virtual camera at 1920 x 1080 and 30 frames a second, window at the frame's size,
# once per format. After a warm-up it reads the user-interface thread's and the whole process's
# processor time from /proc over SECONDS seconds and prints each as a share of one core, and
# from the viewer's latency log (TARNELO_LATENCY_LOG) over the same seconds the frames shown
# per second, the frames skipped, and the median (p50), 99th percentile and largest latency
# from capture to the picture handed to the window system. The table is also written into
# docs/performance.md, between its "measure-viewer" markers.
#
#   bash scripts/measure-viewer.sh [SECONDS]        (default 20)
#
# MEASURE_FORMATS="YUY2 MJPG" measures only those formats. MEASURE_YUV_PATHS="default avx2"
# measures each format once per instruction set level of the decoders (TARNELO_YUV_PATH;
# "default" is the fastest this processor runs, and the default). BUILD_DIR chooses the build
# (default build-run, a release build like scripts/run.sh makes); PROGRAM=build/app/tarnelo
# measures a program already built, building nothing. MEASURE_SIZE=3840x2160
# measures at another size (the window and the virtual X server follow it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
read -r -a formats <<<"${MEASURE_FORMATS:-YUY2 YUYV YUNV I420 IYUV YV12 RGB24 MJPG}"
read -r -a paths <<<"${MEASURE_YUV_PATHS:-default}"
build=${BUILD_DIR:-build-run}
size=${MEASURE_SIZE:-1920x1080}
width=${size%x*}
height=${size#*x}
warmup=4

source scripts/measure-common.sh
viewer_program "$build"

xvfb_pid=""
program_pid=""

# latency_figures LOG FROM TO SECONDS: from lines FROM+1..TO of a latency log ("LATENCY_US
# SKIPPED" a line), prints "FPS SKIPPED P50_MS P99_MS MAX_MS" (nearest-rank percentiles), or
# dashes when no frame was logged. The frames skipped are counted from line FROM's count (0 when
# FROM is 0).
latency_figures() {
  local base=0
  (($2 > 0)) && base=$(sed -n "$2{s/.* //;p}" "$1")
  sed -n "$(($2 + 1)),$3p" "$1" | sort -n -k1,1 | awk -v s="$4" -v base="$base" '
    { us[NR] = $1; if ($2 + 0 > hi) hi = $2 + 0 }
    function rank(p,  r) { r = int(p * NR + 0.999999); if (r < 1) r = 1; return us[r] / 1000 }
    END {
      if (NR == 0) { print "- - - - -"; exit }
      printf "%.1f %d %.1f %.1f %.1f\n", NR / s, hi - base, rank(0.50), rank(0.99), us[NR] / 1000
    }'
}

# measure FORMAT PATH: prints "FORMAT PATH UI% PROCESS% FPS SKIPPED P50 P99 MAX NOTE". Runs in a
# subshell of its own, which ends its X server and viewer however it ends.
measure() {
  local format=$1 path=$2 ui0 all0 ui1 all1 log lines0 lines1 note=""
  log=$(mktemp)
  # The log's name is put in now: the trap runs as the subshell ends, after `log` went out of
  # scope with the function.
  trap "stop_programs; rm -f '$log'" EXIT
  start_display "$width" "$height"
  if [[ $path == default ]]; then unset TARNELO_YUV_PATH; else export TARNELO_YUV_PATH=$path; fi
  if ! start_viewer "$program" "$format" "$width" "$height" TARNELO_LATENCY_LOG="$log"; then
    echo "$format $path - - - - - - - the window did not appear"
    stop_programs
    return
  fi
  sleep "$warmup"
  # The live view shows the camera's picture: the middle of the window is no longer the
  # button face the paint box starts with.
  local centre
  centre=$(DISPLAY=$display import -window "$viewer_window" -crop "1x1+$((width / 2))+$((height / 2))" \
    -depth 8 txt:- 2>/dev/null | tail -n 1 | grep -o '#[0-9A-F]\{6\}' || true)
  [[ $centre == "#F0F0F0" || -z $centre ]] && note="no picture in the window"
  ui0=$(cpu_ticks "/proc/$program_pid/task/$program_pid/stat")
  all0=$(cpu_ticks "/proc/$program_pid/stat")
  lines0=$(wc -l <"$log")
  sleep "$seconds"
  ui1=$(cpu_ticks "/proc/$program_pid/task/$program_pid/stat")
  all1=$(cpu_ticks "/proc/$program_pid/stat")
  lines1=$(wc -l <"$log")
  stop_programs
  echo "$format $path $(core_share $((ui1 - ui0)) "$seconds") $(core_share $((all1 - all0)) "$seconds")" \
    "$(latency_figures "$log" "$lines0" "$lines1" "$seconds") $note"
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
results=()
for path in "${paths[@]}"; do
  for format in "${formats[@]}"; do
    line=$(measure "$format" "$path")
    echo "$line"
    results+=("$line")
  done
done

cpu=$(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
table=$(
  echo "Measured $(date -u +%Y-%m-%d) with \`scripts/measure-viewer.sh $seconds\`${PROGRAM:+ (program $PROGRAM)}: $cpu, $(nproc) cores;"
  echo "Xvfb, window ${width} × ${height}, virtual camera at 30 frames a second; processor time"
  echo "over $seconds s after a ${warmup}-s warm-up, as a share of one core. YUV path \"default\" is"
  echo "the fastest this processor runs. Latency: from the frame's capture to the picture handed"
  echo "to the window system, over the frames shown in the same seconds; skipped: FramesSkipped"
  echo "over those seconds. Load average before the run: $load."
  echo
  echo "| Format | YUV path | User-interface thread | Whole process | Frames shown /s | Skipped | Latency p50 | p99 | max | Note |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  for line in "${results[@]}"; do
    read -r f p ui all fps skipped p50 p99 max note <<<"$line"
    echo "| $f | $p | $ui % | $all % | $fps | $skipped | $p50 ms | $p99 ms | $max ms | ${note:-} |"
  done
)
echo
echo "$table"

# 1920 x 1080 has the table of the section "The real program"; another size a table of its own.
if [[ $size == 1920x1080 ]]; then
  write_doc_table measure-viewer "$table"
else
  write_doc_table "measure-viewer $size" "$table" "The real program at ${width} × ${height}"
fi
