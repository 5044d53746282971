#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Compares the viewer's processor use with a plain GStreamer viewer showing the same pictures:
# 1920 x 1080 at 30 frames a second, Motion-JPEG and YUY2. The virtual camera's own frames are
# written to files (bench/platform/dshow/camera_pictures) and GStreamer reads them in a loop:
#
#   MJPG: multifilesrc ! jpegdec idct-method=islow ! videoconvert ! ximagesink
#   YUY2: multifilesrc ! rawvideoparse ! videoconvert ! ximagesink
#
# (ximagesink inside fpsdisplaysink, which counts the buffers it shows). Each program runs in an
# Xvfb of its own, its window 1920 x 1080 at the screen's top-left corner. After a warm-up the
# program's and its X server's processor time is read from /proc over SECONDS seconds; the two
# programs take turns for ROUNDS rounds, starting with the other one each round. It prints every
# round, then per format the medians and the ratio ours / GStreamer, and writes that table into
# docs/performance.md between its "compare-viewers" markers.
#
#   bash scripts/compare-viewers.sh [SECONDS] [ROUNDS]        (default 20 and 5)
#
# Frames shown: the viewer's from its frame log (TARNELO_FRAME_LOG: the frames painted and its
# frame-rate text's skipped count), GStreamer's from fpsdisplaysink's "rendered" count (-v).
# COMPARE_FORMATS="MJPG" measures only that format; BUILD_DIR chooses the build (default
# build-run, a release build like scripts/run.sh makes).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
rounds=${2:-5}
read -r -a formats <<<"${COMPARE_FORMATS:-MJPG YUY2}"
build=${BUILD_DIR:-build-run}
width=1920
height=1080
warmup=4
pictures=30
source scripts/measure-common.sh

bash scripts/setup.sh
# gst-launch-1.0; jpegdec (good); rawvideoparse, videoconvert, ximagesink (base); fpsdisplaysink
# (bad).
need_gst=false
command -v gst-launch-1.0 >/dev/null || need_gst=true
for element in jpegdec rawvideoparse videoconvert ximagesink fpsdisplaysink; do
  $need_gst || gst-inspect-1.0 "$element" >/dev/null 2>&1 || need_gst=true
done
if $need_gst; then
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends gstreamer1.0-tools \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNELO_BUILD_TESTS=OFF \
  -DTARNELO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target tarnelo camera_pictures >/dev/null
program=$root/$build/app/tarnelo
work=$(mktemp -d)

xvfb_pid=""
program_pid=""
trap 'stop_programs; rm -rf "$work"' EXIT

# Frames shown so far: the viewer's last frame-log line, "shown N fps F skipped S", as "N S";
# fpsdisplaysink's last "rendered: N, dropped: D" as "N D".
viewer_frames() { tail -n 1 "$1" 2>/dev/null | awk '{ print $2, $6 }'; }
gst_frames() {
  grep -o 'rendered: [0-9]*, dropped: [0-9]*' "$1" 2>/dev/null | tail -n 1 |
    awk '{ gsub(",", ""); print $2, $4 }'
}

# run ours|gst FORMAT: prints "PROGRAM% XSERVER% FRAMES_PER_SECOND LOST" for one round, LOST
# being the viewer's skipped frames or GStreamer's dropped buffers over the round.
run() {
  local who=$1 format=$2 window log p0 p1 x0 x1 f0 f1
  start_display "$width" "$height"
  log=$work/$who.log
  : >"$log"
  if [[ $who == ours ]]; then
    if ! start_viewer "$program" "$format" "$width" "$height" TARNELO_FRAME_LOG="$log"; then
      stop_programs
      echo "- - - no-window"
      return
    fi
  else
    local source
    if [[ $format == MJPG ]]; then
      source="multifilesrc location=$work/frame-%04d.mjpg start-index=1 stop-index=$pictures loop=true
        caps=image/jpeg,framerate=30/1 ! jpegdec idct-method=islow"
    else
      source="multifilesrc location=$work/frame-%04d.yuy2 start-index=1 stop-index=$pictures loop=true
        ! rawvideoparse width=$width height=$height format=yuy2 framerate=30/1"
    fi
    # shellcheck disable=SC2086 # the pipeline's words
    DISPLAY=$display gst-launch-1.0 -v $source ! videoconvert \
      ! fpsdisplaysink video-sink=ximagesink text-overlay=false sync=true >"$log" 2>&1 &
    program_pid=$!
    window=$(find_window '')
    if [[ -z $window ]]; then
      stop_programs
      echo "- - - no-window"
      return
    fi
    place_window "$window" "$width" "$height"
  fi
  sleep "$warmup"
  local frames=viewer_frames
  [[ $who == gst ]] && frames=gst_frames
  f0=$($frames "$log")
  p0=$(cpu_ticks "/proc/$program_pid/stat")
  x0=$(cpu_ticks "/proc/$xvfb_pid/stat")
  sleep "$seconds"
  # A program that ended during the round (GStreamer's pipeline can fail to start) gives no
  # figures: the round is left out of the medians.
  if ! kill -0 "$program_pid" 2>/dev/null; then
    stop_programs
    echo "- - - exited"
    return
  fi
  p1=$(cpu_ticks "/proc/$program_pid/stat")
  x1=$(cpu_ticks "/proc/$xvfb_pid/stat")
  f1=$($frames "$log")
  stop_programs
  read -r shown0 lost0 <<<"${f0:-0 0}"
  read -r shown1 lost1 <<<"${f1:-0 0}"
  echo "$(core_share $((p1 - p0)) "$seconds") $(core_share $((x1 - x0)) "$seconds")" \
    "$(awk -v f=$((shown1 - shown0)) -v s="$seconds" 'BEGIN { printf "%.1f", f / s }')" \
    $((lost1 - lost0))
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

summary=()
for format in "${formats[@]}"; do
  rm -f "$work"/frame-*
  TARNELO_VIRTUAL_CAMERA=1 TARNELO_VIRTUAL_CAMERA_FORMAT=$format \
    TARNELO_VIRTUAL_CAMERA_SIZE=${width}x$height "$build/bench/platform/dshow/camera_pictures" \
    "$work" "$pictures" >/dev/null
  rows=()
  for round in $(seq "$rounds"); do
    order="ours gst"
    ((round % 2 == 0)) && order="gst ours"
    for who in $order; do
      line=$(run "$who" "$format")
      echo "$format round $round $who: program ${line%% *} %, X server $(cut -d' ' -f2 <<<"$line") %," \
        "$(cut -d' ' -f3 <<<"$line") frames/s shown, $(cut -d' ' -f4 <<<"$line") lost"
      rows+=("$who $line")
    done
  done
  declare -A med=()
  for who in ours gst; do
    for col in 2 3 4 5; do
      med[$who$col]=$(printf '%s\n' "${rows[@]}" | awk -v w="$who" -v c="$col" \
        '$1 == w && $c != "-" { print $c }' | median)
    done
    med[${who}sum]=$(printf '%s\n' "${rows[@]}" | awk -v w="$who" '$1 == w && $2 != "-" { print $2 + $3 }' | median)
  done
  summary+=("$(awk -v f="$format" -v op="${med[ours2]}" -v ox="${med[ours3]}" -v os="${med[ourssum]}" \
    -v of="${med[ours4]}" -v ol="${med[ours5]}" -v gp="${med[gst2]}" -v gx="${med[gst3]}" \
    -v gs="${med[gstsum]}" -v gf="${med[gst4]}" -v gl="${med[gst5]}" 'BEGIN {
      printf "| %s | %.1f + %.1f = %.1f %% | %.1f, %d skipped | %.1f + %.1f = %.1f %% | %.1f, %d dropped | %.2f | %.2f |\n",
        f, op, ox, os, of, ol, gp, gx, gs, gf, gl, (gp > 0 ? op / gp : 0), (gs > 0 ? os / gs : 0) }')")
done

cpu=$(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
table=$(
  echo "Measured $(date -u +%Y-%m-%d) with \`scripts/compare-viewers.sh $seconds $rounds\`: $cpu,"
  echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end. Each program in its own Xvfb,"
  echo "window ${width} × ${height}, the virtual camera's ${width} × ${height} pictures at 30 frames a"
  echo "second; medians of $rounds alternating rounds of $seconds s (after a ${warmup}-s warm-up) of"
  echo "processor time as a share of one core, program + its X server; frames shown per second"
  echo "(the viewer's painted frames from its frame log, which counts in steps of 30, so ±1.5 a"
  echo "second over 20 s; fpsdisplaysink's rendered buffers) and frames lost per round (the viewer's"
  echo "skipped count, fpsdisplaysink's dropped count)."
  echo
  echo "| Format | Tarnelo: program + X = total | shown/s | GStreamer: program + X = total | shown/s | ratio (program) | ratio (total) |"
  echo "|---|---|---|---|---|---|---|"
  printf '%s\n' "${summary[@]}"
)
echo
echo "$table"
write_doc_table compare-viewers "$table" "The viewer against a GStreamer viewer"
