#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Long runs that do not belong in the test command: start/stop cycles under ThreadSanitizer and
# AddressSanitizer, a long capture in every format at 1920 x 1080 (memory, torn frames, frame
# order, FramesSkipped), the real program closed while capturing 100 times (ASan build, under
# Xvfb), and "Save Image" killed with SIGKILL 200 times (snapshot integrity). Prints each figure
# on its own line, ends with "soak: N passed, N failed" and exits non-zero when one failed.
#
# SOAK_SECONDS_PER_FORMAT (default 120), SOAK_CYCLES (1000), SOAK_EXITS (100) and SOAK_KILLS
# (200) shorten or lengthen the runs; SOAK_PARTS chooses among "stress long exit snapshot"
# (default all four).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh || exit 1

seconds=${SOAK_SECONDS_PER_FORMAT:-120}
cycles=${SOAK_CYCLES:-1000}
exits=${SOAK_EXITS:-100}
kills=${SOAK_KILLS:-200}
parts=" ${SOAK_PARTS:-stress long exit snapshot} "
want() { [[ "$parts" == *" $1 "* ]]; }
jobs=$(nproc)
passed=0
failed=0
work=$(mktemp -d /tmp/tarnelo-soak.XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "$1: PASS"; passed=$((passed + 1)); }
fail() { echo "$1: FAIL"; failed=$((failed + 1)); }

# build DIR TARGETS... CMAKE_ARGS (after --): configures and builds quietly, logs in
# DIR/soak-build.log.
build() {
  local dir=$1
  shift
  local targets=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do
    targets+=(--target "$1")
    shift
  done
  shift
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir/soak-build.log" 2>&1 &&
    cmake --build "$dir" -j "$jobs" "${targets[@]}" >>"$dir/soak-build.log" 2>&1
}

echo "=== soak: building"
if want long || want exit || want snapshot; then
  build "$root/build" long_capture_soak request_close tarnelo -- \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo ||
    { echo "build of $root/build failed: see $root/build/soak-build.log"; exit 1; }
fi
if want stress || want exit; then
  asan_targets=(frames_stress_tests)
  want exit && asan_targets+=(tarnelo)
  build "$root/build-asan" "${asan_targets[@]}" -- -DCMAKE_BUILD_TYPE=Debug \
    -DTARNELO_SANITIZE=address -DTARNELO_BUILD_APP=ON ||
    { echo "build of $root/build-asan failed: see $root/build-asan/soak-build.log"; exit 1; }
fi
if want stress; then
  build "$root/build-tsan" frames_stress_tests -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNELO_SANITIZE=thread -DTARNELO_THREAD_TESTS_ONLY=ON -DTARNELO_BUILD_APP=OFF ||
    { echo "build of $root/build-tsan failed: see $root/build-tsan/soak-build.log"; exit 1; }
fi

# ---- Start/stop cycles ------------------------------------------------------------------
stress() {
  local name=$1 dir=$2 env=$3
  local log="$work/stress-$name.log"
  env QT_QPA_PLATFORM=offscreen TARNELO_STRESS_CYCLES="$cycles" TARNELO_STRESS_SECONDS=0 $env \
    "$dir/tests/frames/frames_stress_tests" >"$log" 2>&1
  local rc=$?
  local line
  line=$(grep -E '^stress:' "$log" | tail -n 1)
  if [[ $rc -eq 0 ]] && grep -q "stress: $cycles start/stop" "$log" &&
    ! grep -qE 'WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error' "$log"; then
    pass "start/stop under $name: ${line#stress: }, no sanitizer report"
  else
    grep -E 'watchdog|Sanitizer|runtime error|Failure' "$log" | head -n 5
    fail "start/stop under $name: ${line:-no figure} (exit $rc, log $log)"
  fi
}
if want stress; then
  echo "=== soak: $cycles start/stop cycles at 1920x1080, unthrottled"
  stress ThreadSanitizer "$root/build-tsan" \
    "TSAN_OPTIONS=suppressions=$root/tests/support/tsan.supp:halt_on_error=1"
  stress AddressSanitizer "$root/build-asan" \
    "ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp"
fi

# ---- Long capture -----------------------------------------------------------------------
if want long; then
  echo "=== soak: long capture, $seconds s per format"
  QT_QPA_PLATFORM=offscreen "$root/build/tests/soak/long_capture_soak" "$seconds" \
    >"$work/long.log" 2>&1
  while IFS= read -r line; do
    case "$line" in
      *": PASS") pass "${line%: PASS}" ;;
      *": FAIL") fail "${line%: FAIL}" ;;
    esac
  done < <(grep -E '^long run' "$work/long.log")
  grep -q '^long run' "$work/long.log" || fail "long capture: no figures (log $work/long.log)"
fi

# ---- The real program under Xvfb --------------------------------------------------------
if want exit || want snapshot; then
  display=":$((90 + RANDOM % 400))"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
fi
# The buttons' centres in the window (app/main_form_design.cpp).
start_x=677 start_y=172 save_x=677 save_y=228

# window_of PID: the program's visible main window, waiting for it up to 20 s.
window_of() {
  timeout 20 xdotool search --sync --onlyvisible --pid "$1" --name '^Tarnelo$' 2>/dev/null |
    head -n 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1 >/dev/null 2>&1; }

exit_runs() {
echo "=== soak: closing the capturing program $exits times (ASan build)"
asan_logs="$work/asan"
mkdir -p "$asan_logs"
ulimit -c unlimited
exit_ok=0 exit_bad=0 reports=0 cores=0
for ((i = 1; i <= exits; i++)); do
  (cd "$work" && TARNELO_VIRTUAL_CAMERA=1 \
    ASAN_OPTIONS="detect_leaks=1:log_path=$asan_logs/run" \
    LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp" \
    exec "$root/build-asan/app/tarnelo" >>"$work/exit-output.log" 2>&1) &
  pid=$!
  window=$(window_of "$pid")
  if [[ -n "$window" ]]; then
    click "$window" "$start_x" "$start_y"
    sleep "0.$((5 + RANDOM % 5))"
    "$root/build/tests/soak/request_close" "$window"
  fi
  status=timeout
  for ((t = 0; t < 300; t++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  if [[ "$status" == timeout ]]; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  [[ "$status" == 0 && -n "$window" ]] && exit_ok=$((exit_ok + 1)) || exit_bad=$((exit_bad + 1))
done
# A log holds a report when a sanitizer found an error; LeakSanitizer's list of the
# suppressions it used (third-party leaks, tests/support/lsan.supp) is no report.
reports=$(grep -lE 'ERROR: (Address|Leak)Sanitizer|runtime error' "$asan_logs"/* 2>/dev/null | wc -l)
cores=$(find "$work" -maxdepth 1 -name 'core*' | wc -l)
figure="exit while capturing: $exit_ok of $exits runs exited with status 0, $reports sanitizer reports, $cores cores"
[[ $exit_ok -eq $exits && $reports -eq 0 && $cores -eq 0 ]] && pass "$figure" || fail "$figure"
}

# ---- Snapshot integrity under SIGKILL ---------------------------------------------------
snapshot_runs() {
echo "=== soak: SIGKILL while saving, $kills times"
snap="$work/snapshot"
mkdir -p "$snap"
cp "$root/build/app/tarnelo" "$snap/tarnelo"
bmp="$snap/webcam.bmp"
# bmp_state FILE: "absent", "whole" (a 24-bit BMP whose size matches its header) or "broken".
bmp_state() {
  [[ -e "$1" ]] || { echo absent; return; }
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
ok = (len(data) >= 54 and data[:2] == b'BM' and struct.unpack_from('<I', data, 2)[0] == len(data)
      and struct.unpack_from('<H', data, 28)[0] == 24
      and struct.unpack_from('<I', data, 10)[0] + struct.unpack_from('<I', data, 34)[0] == len(data))
print('whole' if ok else 'broken')
PY
}
absent=0 whole=0 broken=0 saves=0
for ((i = 1; i <= kills; i++)); do
  TARNELO_VIRTUAL_CAMERA=1 "$snap/tarnelo" >/dev/null 2>&1 &
  pid=$!
  window=$(window_of "$pid")
  if [[ -n "$window" ]]; then
    click "$window" "$start_x" "$start_y"
    # Clicks "Save Image" over and over; the program is killed at a random moment meanwhile.
    (for ((c = 0; c < 40; c++)); do click "$window" "$save_x" "$save_y"; done) &
    clicker=$!
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -9 "$pid" 2>/dev/null
    # The clicks left would only miss the window that has gone.
    kill "$clicker" 2>/dev/null
    wait "$clicker" 2>/dev/null
    saves=$((saves + 1))
  else
    kill -9 "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  case $(bmp_state "$bmp") in
    absent) absent=$((absent + 1)) ;;
    whole) whole=$((whole + 1)) ;;
    *) broken=$((broken + 1)) ;;
  esac
done
# One more program saves once and exits: it must be able to replace the file and leave no
# temporary file beside it.
TARNELO_VIRTUAL_CAMERA=1 "$snap/tarnelo" >/dev/null 2>&1 &
pid=$!
window=$(window_of "$pid")
[[ -n "$window" ]] && click "$window" "$start_x" "$start_y" && sleep 1 &&
  click "$window" "$save_x" "$save_y" && sleep 1 && "$root/build/tests/soak/request_close" "$window"
wait "$pid"
final=$(bmp_state "$bmp")
leftovers=$(find "$snap" -maxdepth 1 -name '.webcam.bmp.tmp*' | wc -l)
figure="snapshot under SIGKILL: $kills kills ($saves while saving): webcam.bmp absent $absent, whole $whole, broken $broken; after a clean save: $final, $leftovers temporary files left"
[[ $broken -eq 0 && "$final" == whole && $leftovers -eq 0 ]] && pass "$figure" || fail "$figure"
}

want exit && exit_runs
want snapshot && snapshot_runs

echo "soak: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
