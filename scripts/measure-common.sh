# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Helpers shared by the measuring scripts (sourced, not run): processor time from /proc, a free
# X display with its Xvfb, the viewer started on it with the virtual camera, and a table written
# into docs/performance.md between markers.

# viewer_program BUILD_DIR: sets program to the viewer to measure: $PROGRAM when it is set
# (nothing is built), else tarnelo built for release in BUILD_DIR, after the setup.
viewer_program() {
  if [[ -n ${PROGRAM:-} ]]; then
    program=$(realpath "$PROGRAM")
    return
  fi
  bash scripts/setup.sh
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNELO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$1" -j 2 --target tarnelo >/dev/null
  program=$PWD/$1/app/tarnelo
}

# utime + stime (clock ticks) of a /proc stat file; the fields after the command name's ')'.
cpu_ticks() {
  local stat
  stat=$(<"$1") || return 1
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

# Clock ticks per second, the unit of cpu_ticks.
ticks=$(getconf CLK_TCK)

# core_share TICKS SECONDS: TICKS of processor time over SECONDS as a percentage of one core.
core_share() {
  awk -v d="$1" -v t="$ticks" -v s="$2" 'BEGIN { printf "%.1f", 100 * d / t / s }'
}

# start_display WIDTH HEIGHT: an Xvfb, 120 pixels taller than a window of that size so that its
# frame fits, on a display number it picks itself and writes (-displayfd) once it takes
# connections, so two measurements or tests starting at once never share one; sets display and
# xvfb_pid (display stays empty when the server did not start within 10 s).
start_display() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1}x$(($2 + 120))x24" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  xvfb_pid=$!
  display=""
  for _ in $(seq 100); do
    [[ -s $number ]] && break
    sleep 0.1
  done
  [[ -s $number ]] && display=:$(tr -d '[:space:]' <"$number")
  rm -f "$number"
}

# The first mapped window of $display whose name matches $1, waiting up to 20 s for it.
find_window() {
  local id
  for _ in $(seq 200); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $id ]] && break
    sleep 0.1
  done
  echo "$id"
}

# place_window WINDOW WIDTH HEIGHT: the window at the screen's top-left corner at that size.
place_window() {
  DISPLAY=$display xdotool windowmove "$1" 0 0 windowsize "$1" "$2" "$3"
  sleep 1
}

# start_viewer PROGRAM FORMAT WIDTH HEIGHT [VARIABLE=VALUE...]: the viewer on $display with the
# virtual camera at WIDTH x HEIGHT in FORMAT and the given variables (a log to write), its window
# placed at that size, and its camera started by a click on "Start Camera" (Button1, left 640,
# top 160, 75 x 25). Sets program_pid and viewer_window; returns 1 when no window appeared.
start_viewer() {
  local program=$1 format=$2 width=$3 height=$4
  shift 4
  [[ -n $display ]] || return 1
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb TARNELO_VIRTUAL_CAMERA=1 \
    TARNELO_VIRTUAL_CAMERA_FORMAT="$format" TARNELO_VIRTUAL_CAMERA_SIZE="${width}x$height" "$@" \
    "$program" >/dev/null 2>&1 &
  program_pid=$!
  viewer_window=$(find_window '^Tarnelo')
  [[ -n $viewer_window ]] || return 1
  place_window "$viewer_window" "$width" "$height"
  DISPLAY=$display xdotool mousemove --window "$viewer_window" 677 172 click 1
}

# stop_programs: ends the measured program and its X server, whichever runs.
stop_programs() {
  local pid
  for pid in ${program_pid:-} ${xvfb_pid:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  program_pid=""
  xvfb_pid=""
}

# write_doc_table NAME TABLE [HEADING]: replaces what lies between the "NAME: begin" and
# "NAME: end" markers of docs/performance.md by TABLE; without the markers, appends them under
# HEADING.
write_doc_table() {
  local name=$1 table=$2 heading=${3:-The real program}
  local doc=docs/performance.md
  local begin="<!-- $name: begin -->" end="<!-- $name: end -->"
  mkdir -p docs
  [[ -f $doc ]] || printf '# Performance\n' >"$doc"
  if ! grep -qF "$begin" "$doc"; then
    printf '\n## %s\n\n%s\n%s\n' "$heading" "$begin" "$end" >>"$doc"
  fi
  TABLE=$table BEGIN=$begin END=$end awk '
    $0 == ENVIRON["BEGIN"] { print; print ENVIRON["TABLE"]; skip = 1; next }
    $0 == ENVIRON["END"] { skip = 0 }
    !skip { print }' "$doc" >"$doc.tmp"
  mv "$doc.tmp" "$doc"
  echo "(written to $doc)"
}
