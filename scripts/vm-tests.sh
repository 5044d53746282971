#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Runs the integration tests that need real kernel drivers (tests/vm) in one boot of the test
# VM (tests/vm/run-in-vm):
#   - v4l2_vivid_tests: the V4L2 source against two vivid devices, the first a webcam (capture
#     only), the second with vivid's default node types (capture, output, VBI, metadata, ...);
#   - v4l2_mjpeg_tests: the Motion-JPEG path against a v4l2loopback device that the tests' own
#     producer feeds (its card label is the one mjpeg_test.cpp looks for);
#   - v4l2_repacked_tests: NV12, UYVY, YVYU and GREY against a second v4l2loopback device fed
#     by the tests' raw producer (labelled as repacked_test.cpp expects);
#   - pipewire_vivid_tests: the first vivid device offered by a private PipeWire daemon through
#     PipeWire's V4L2 plugin, listed and captured by tarnelo-grab with each camera source;
#   - v4l2_hotplug_tests: vivid unloaded and loaded again while the library runs, noticed with
#     inotify on /dev, then with udev's monitor (it starts systemd-udevd); last, since it
#     replaces the vivid devices of the others.
#
#   scripts/vm-tests.sh [BUILD_DIR]     BUILD_DIR holds tests/vm/*_tests (default: build)
#
# Without a KVM that boots the guest, the VM emulates the processor (TCG): slower, but the run
# takes a few minutes on a 2-core machine. The first run downloads the guest kernel and builds
# v4l2loopback (see tests/vm/README.md). TARNELO_SKIP_VM=1 skips the run. Ends with one line
# "vm tests: ..." that says SKIPPED and why, or "N passed, M failed".
# Exit status: 0 when passed or skipped, 1 otherwise.
set -uo pipefail
# BUILD_DIR is taken from where the script is called.
[[ $# -gt 0 ]] && build=$(realpath -m "$1")
cd "$(dirname "$0")/.."
root=$PWD
build=${build:-$root/build}
runner=$root/tests/vm/run-in-vm
programs=(tests/vm/v4l2_vivid_tests tests/vm/v4l2_mjpeg_tests tests/vm/v4l2_repacked_tests
  tests/vm/pipewire_vivid_tests tests/vm/v4l2_hotplug_tests)
vivid="vivid n_devs=2 node_types=0x1,0xe1d3d num_inputs=1,4 input_types=0,0xe4"
# max_buffers=8: all three buffers of the capture side take part (the default is two).
loopback='v4l2loopback devices=2 exclusive_caps=1,1 max_buffers=8'
loopback+=' card_label="Tarnelo MJPEG Camera,Tarnelo Raw Camera"'

skip() {
  echo "vm tests: SKIPPED: $*"
  exit 0
}

[[ "${TARNELO_SKIP_VM:-0}" == 1 ]] && skip "TARNELO_SKIP_VM=1"
for p in "${programs[@]}"; do
  [[ -x "$build/$p" ]] || skip "$build/$p is not built"
done

log="$build/vm-tests.log"
cd "$build" || exit 1
# In the guest: each program in turn, each followed by a line with its exit status.
each='for t in "$@"; do "./$t"; echo "=== $t: exit status $?"; done'
QT_QPA_PLATFORM=offscreen "$runner" --times --timeout 3600 --module "$vivid" \
  --module "$loopback" -- bash -c "$each" vm-tests "${programs[@]}" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}

# Per program: gtest's own counts; one that ended without them (a crash) counts one failure,
# and so does each program the run did not reach.
read -r passed failed ended < <(awk '
  /^\[  PASSED  \] [0-9]+ tests?\./ { p = $4 }
  /^\[  FAILED  \] [0-9]+ tests?, listed below/ { f = $4 }
  /^=== .*: exit status [0-9]+$/ {
    if ($NF != 0 && f == 0) f = 1
    P += p; F += f; p = 0; f = 0; n++
  }
  END { print P + 0, F + 0, n + 0 }' "$log")
failed=$((failed + ${#programs[@]} - ended))
case $rc in
  0) ;;
  124) echo "vm tests: the VM run timed out" ;;
  125) echo "vm tests: the VM could not run the tests (run-in-vm's messages are above)" ;;
  *) echo "vm tests: run-in-vm exit status $rc" ;;
esac
[[ $rc -ne 0 && $failed -eq 0 ]] && failed=1
if [[ $failed -eq 0 ]]; then
  echo "vm tests: $passed passed, 0 failed"
else
  echo "vm tests: FAILED: $passed passed, $failed failed"
fi
[[ $failed -eq 0 ]]
