#!/usr/bin/env bash
# Measures the real viewer's processor use: `tarnelo` in a virtual X server (Xvfb) with the
# virtual camera at 1920 x 1080 and 30 frames a second, window at the frame's size, once per
# format. After a warm-up it reads the user-interface thread's and the whole process's processor
# time from /proc over SECONDS seconds and prints each as a share of one core. The table is also
# written into docs/performance.md, between its "measure-viewer" markers.
#
#   bash scripts/measure-viewer.sh [SECONDS]        (default 20)
#
# MEASURE_FORMATS="YUY2 MJPG" measures only those formats. MEASURE_YUV_PATHS="default avx2"
# measures each format once per instruction set level of the decoders (TARNELO_YUV_PATH;
# "default" is the fastest this processor runs, and the default). BUILD_DIR chooses the build
# (default build-run, a release build like scripts/run.sh makes).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
read -r -a formats <<<"${MEASURE_FORMATS:-YUY2 YUYV YUNV I420 IYUV YV12 RGB24 MJPG}"
read -r -a paths <<<"${MEASURE_YUV_PATHS:-default}"
build=${BUILD_DIR:-build-run}
width=1920
height=1080
warmup=4
# Button1 "Start Camera" at its centre, in the window's coordinates (left 640, top 160, 75 x 25).
start_x=677
start_y=172

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNELO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target tarnelo >/dev/null
program=$root/$build/app/tarnelo
ticks=$(getconf CLK_TCK)

source scripts/measure-common.sh

xvfb_pid=""
viewer_pid=""
cleanup() {
  local pid
  for pid in $viewer_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  viewer_pid=""
  xvfb_pid=""
}

# measure FORMAT PATH: prints "FORMAT PATH UI% PROCESS% NOTE". Runs in a subshell of its own,
# which ends its X server and viewer however it ends.
measure() {
  local format=$1 path=$2 n display window ui0 all0 ui1 all1 note=""
  trap cleanup EXIT
  n=$(free_display)
  display=:$n
  start_xvfb "$n" "${width}x$((height + 120))"
  if [[ $path == default ]]; then unset TARNELO_YUV_PATH; else export TARNELO_YUV_PATH=$path; fi
  DISPLAY=$display QT_QPA_PLATFORM=xcb TARNELO_VIRTUAL_CAMERA=1 \
    TARNELO_VIRTUAL_CAMERA_FORMAT=$format TARNELO_VIRTUAL_CAMERA_SIZE=${width}x$height \
    "$program" >/dev/null 2>&1 &
  viewer_pid=$!
  window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Tarnelo' |
    head -n 1) || true
  if [[ -z $window ]]; then
    echo "$format $path - - the window did not appear"
    cleanup
    return
  fi
  DISPLAY=$display xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height"
  sleep 1
  DISPLAY=$display xdotool mousemove --window "$window" "$start_x" "$start_y" click 1
  sleep "$warmup"
  # The live view shows the camera's picture: the middle of the window is no longer the
  # button face the paint box starts with.
  local centre
  centre=$(DISPLAY=$display import -window "$window" -crop "1x1+$((width / 2))+$((height / 2))" \
    -depth 8 txt:- 2>/dev/null | tail -n 1 | grep -o '#[0-9A-F]\{6\}' || true)
  [[ $centre == "#F0F0F0" || -z $centre ]] && note="no picture in the window"
  ui0=$(cpu_ticks "/proc/$viewer_pid/task/$viewer_pid/stat")
  all0=$(cpu_ticks "/proc/$viewer_pid/stat")
  sleep "$seconds"
  ui1=$(cpu_ticks "/proc/$viewer_pid/task/$viewer_pid/stat")
  all1=$(cpu_ticks "/proc/$viewer_pid/stat")
  cleanup
  awk -v f="$format $path" -v u=$((ui1 - ui0)) -v a=$((all1 - all0)) -v t="$ticks" -v s="$seconds" \
    -v note="$note" 'BEGIN { printf "%s %.1f %.1f %s\n", f, 100 * u / t / s, 100 * a / t / s, note }'
}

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
  echo "Measured $(date -u +%Y-%m-%d) with \`scripts/measure-viewer.sh $seconds\`: $cpu, $(nproc) cores;"
  echo "Xvfb, window ${width} × ${height}, virtual camera at 30 frames a second; processor time"
  echo "over $seconds s after a ${warmup}-s warm-up, as a share of one core. YUV path \"default\" is"
  echo "the fastest this processor runs."
  echo
  echo "| Format | YUV path | User-interface thread | Whole process | Note |"
  echo "|---|---|---|---|---|"
  for line in "${results[@]}"; do
    read -r f p ui all note <<<"$line"
    echo "| $f | $p | $ui % | $all % | ${note:-} |"
  done
)
echo
echo "$table"

write_doc_table measure-viewer "$table"
