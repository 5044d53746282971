#!/usr/bin/env bash
# Runs the integration tests of the V4L2 source (tests/vivid) next to the kernel's vivid driver,
# inside the small VM of run-with-vivid: two vivid devices, the first a webcam (capture only),
# the second with vivid's default node types (capture, output, VBI, metadata, radio, ...).
#
#   scripts/vivid-tests.sh [BUILD_DIR]     BUILD_DIR holds tests/vivid/v4l2_vivid_tests (default: build)
#
# Without /dev/kvm the VM runs under TCG software emulation: slower, but the whole run took
# about half a minute on a 2-core machine, so it runs there too. Set TARNELO_SKIP_VIVID=1 to
# skip it. Ends with one line "vivid tests: ..." that says SKIPPED and why, or
# "N passed, M failed".
# Exit status: 0 when passed or skipped, 1 when failed.
set -uo pipefail
# BUILD_DIR is taken from where the script is called.
[[ $# -gt 0 ]] && build=$(realpath -m "$1")
cd "$(dirname "$0")/.."
root=$PWD
build=${build:-$root/build}
runner=${VIVID_RUNNER:-$root/../shared/vm/run-with-vivid}
binary=tests/vivid/v4l2_vivid_tests
# vivid instance 0: one webcam input, capture node only; instance 1: vivid's defaults.
params="n_devs=2 node_types=0x1,0xe1d3d num_inputs=1,4 input_types=0,0xe4"

skip() {
  echo "vivid tests: SKIPPED: $*"
  exit 0
}

[[ "${TARNELO_SKIP_VIVID:-0}" == 1 ]] && skip "TARNELO_SKIP_VIVID=1"
[[ -x "$runner" ]] || skip "run-with-vivid not found at $runner (set VIVID_RUNNER)"
[[ -x "$build/$binary" ]] || skip "$build/$binary is not built"

if [[ -r /dev/kvm && -w /dev/kvm ]]; then
  echo "=== vivid tests: /dev/kvm present (run-with-vivid uses it when it can boot the guest)"
else
  echo "=== vivid tests: no usable /dev/kvm: the VM runs under TCG software emulation"
fi

log="$build/vivid-tests.log"
cd "$build" || exit 1
QT_QPA_PLATFORM=offscreen "$runner" --timeout 900 --vivid-params "$params" -- \
  "./$binary" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}

passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*, listed below.*/\1/p' "$log" | tail -n 1)
# A run that ended without gtest's own count (a crash, the time-out) counts as one failure.
case $rc in
  0) echo "vivid tests: ${passed:-0} passed, 0 failed" ;;
  124) echo "vivid tests: FAILED: the VM run timed out: ${passed:-0} passed, 1 failed" ;;
  125) skip "the VM could not be started (run-with-vivid exit 125; its messages are above)" ;;
  *) echo "vivid tests: FAILED (exit $rc): ${passed:-0} passed, ${failed:-1} failed" ;;
esac
[[ $rc -eq 0 ]]
