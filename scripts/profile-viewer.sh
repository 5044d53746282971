#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Where the viewer's processor time goes: runs the release program in Xvfb with the virtual
# camera at 1920 x 1080, 30 frames a second, window 1920 x 1080, profiles it and its X server with
# perf (Debian's linux-perf, installed when missing) for SECONDS seconds, and prints the
# user-interface thread's samples by group in ms per frame shown (one sample is about 1 ms at
# perf's 999 Hz; the frames come from the viewer's frame log, in steps of 30).
#
#   bash scripts/profile-viewer.sh [FORMAT] [SECONDS]        (default MJPG and 10)
#
# PROGRAM=path profiles another build of tarnelo (default build-run's, built like
# scripts/measure-viewer.sh builds it). The perf data stays in PROFILE_DIR (default a new
# folder under /tmp) for `perf report -i`. PERF_CALL_GRAPH gives perf's call-graph option for the
# viewer (default -g; "--call-graph dwarf" also follows calls through libraries without frame
# pointers, such as the C library's memcpy).
set -euo pipefail
cd "$(dirname "$0")/.."
format=${1:-MJPG}
seconds=${2:-10}
source scripts/measure-common.sh

command -v perf >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y linux-perf
if [[ -z ${PROGRAM:-} ]]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNELO_BUILD_TESTS=OFF >/dev/null
  cmake --build build-run -j 2 --target tarnelo >/dev/null
  PROGRAM=$PWD/build-run/app/tarnelo
fi
out=${PROFILE_DIR:-$(mktemp -d)}
mkdir -p "$out"
log=$out/frames.log
: >"$log"

xvfb_pid=""
program_pid=""
trap stop_programs EXIT
start_display 1920 1080
start_viewer "$PROGRAM" "$format" 1920 1080 TARNELO_FRAME_LOG="$log" ||
  { echo "the window did not appear" >&2; exit 1; }
sleep 4
shown() { tail -n 1 "$log" | awk '{ print $2 + 0 }'; }
f0=$(shown)
perf record -F 999 ${PERF_CALL_GRAPH:--g} -o "$out/viewer.data" -p "$program_pid" -- sleep "$seconds" >/dev/null 2>&1 &
perf_pid=$!
perf record -F 999 -g -o "$out/xserver.data" -p "$xvfb_pid" -- sleep "$seconds" >/dev/null 2>&1
wait "$perf_pid"
frames=$(($(shown) - f0))
echo "$format: $frames frames shown in $seconds s; $(tail -n 1 "$log")"
((frames > 0)) || exit 1

# The user-interface thread is the one with the most samples.
perf script -i "$out/viewer.data" -F tid,ip,sym,dso -G 2>/dev/null >"$out/viewer.txt"
ui=$(awk '{ print $1 }' "$out/viewer.txt" | sort | uniq -c | sort -rn | head -n 1 | awk '{ print $2 }')
xsamples=$(perf script -i "$out/xserver.data" -F tid 2>/dev/null | wc -l)
awk -v ui="$ui" -v f="$frames" -v x="$xsamples" '
  $1 == ui {
    g = "other"
    if ($0 ~ /libjpeg/) g = "libjpeg decode"
    else if ($0 ~ /memmove|memcpy/) g = "memcpy"
    else if ($0 ~ /memset/) g = "memset"
    else if ($0 ~ /plainAvx2|plainStreamedAvx2|mirroredAvx2|Ssse3|plainPixels|mirroredPixels/) g = "24 -> 32-bit conversion"
    else if ($0 ~ /[Uu]npack|[Yy]uy2|YUY2|[Ii]420|avx512|Avx512/) g = "YUV decode"
    else if ($0 ~ /libQt6|libxcb|libX/) g = "Qt, xcb"
    else if ($0 ~ /kernel/) g = "kernel"
    n[g]++
    total++
  }
  $1 != ui { others++ }
  END {
    for (g in n) printf "  %-26s %5.2f ms per frame\n", g, n[g] / f
    printf "  %-26s %5.2f ms per frame\n", "user-interface thread", total / f
    printf "  %-26s %5.2f ms per frame\n", "other threads", others / f
    printf "  %-26s %5.2f ms per frame\n", "X server", x / f
  }' "$out/viewer.txt"
echo "(perf data in $out)"
