#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Sets up, builds and runs every test: a normal build (warnings are errors), the same suite
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the threading tests under
# ThreadSanitizer, then the integration tests with real kernel drivers (vivid, v4l2loopback) in
# the test VM. Ends with one line "total: N passed, N failed" over all runs; exits non-zero when
# anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0

# Time since the start, for the stage headers: where the run's minutes go.
elapsed() { printf '%dm%02ds' $((SECONDS / 60)) $((SECONDS % 60)); }

# run_suite NAME BUILD_DIR CTEST_ARGS CMAKE_ARGS...
run_suite() {
  local name=$1 dir=$2 ctest_args=$3
  shift 3
  echo "=== $name: configure and build ($dir), at $(elapsed)"
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" -G Ninja -DTARNELO_WERROR=ON "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "=== $name: configure FAILED"
    status=1
    return
  fi
  if ! cmake --build "$dir" -j "$jobs" 2>&1 | tail -n 40; then
    echo "=== $name: build FAILED"
    status=1
    return
  fi
  echo "=== $name: tests, at $(elapsed)"
  local log="$dir/ctest.log"
  # shellcheck disable=SC2086
  (cd "$dir" && ctest --output-on-failure -j "$jobs" $ctest_args) >"$log" 2>&1
  local rc=$?
  grep -E '^(The following tests FAILED|[[:space:]]+[0-9]+ - )' "$log" || true
  [[ $rc -ne 0 ]] && grep -B2 -A40 -E '\*\*\*Failed|\*\*\*Timeout|Exception' "$log" | head -n 200
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  echo "$name: ${summary:-no test summary}"
  if [[ "$summary" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  [[ $rc -ne 0 || -z "$summary" ]] && status=1
}

# LLVM's linker (installed by the setup) links the hundred-odd test programs about three times
# faster than the default one.
link=()
command -v ld.lld >/dev/null &&
  link=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)

run_suite "normal build" "$root/build" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${link[@]}"
run_suite "ASan+UBSan build" "$root/build-asan" "" -DCMAKE_BUILD_TYPE=Debug \
  -DTARNELO_SANITIZE=address -DTARNELO_BUILD_APP=OFF "${link[@]}"
run_suite "TSan build (threading tests)" "$root/build-tsan" "-L threading" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNELO_SANITIZE=thread -DTARNELO_THREAD_TESTS_ONLY=ON \
  -DTARNELO_BUILD_APP=OFF "${link[@]}"
# The V4L2 source against vivid and v4l2loopback, in the test VM (says when it skips).
echo "=== test VM, at $(elapsed)"
vm_log="$root/build/vm-summary.log"
bash scripts/vm-tests.sh "$root/build" 2>&1 | tee "$vm_log"
[[ ${PIPESTATUS[0]} -ne 0 ]] && status=1
if [[ "$(tail -n 1 "$vm_log")" =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
  passed=$((passed + BASH_REMATCH[1]))
  failed=$((failed + BASH_REMATCH[2]))
fi

echo "=== done, at $(elapsed)"
echo "total: $passed passed, $failed failed"
exit $status
