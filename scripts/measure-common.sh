# Helpers shared by the measuring scripts (sourced, not run): processor time from /proc, a free
# X display, and a table written into docs/performance.md between markers.

# utime + stime (clock ticks) of a /proc stat file; the fields after the command name's ')'.
cpu_ticks() {
  local stat
  stat=$(<"$1") || return 1
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

# The number of an X display nobody uses.
free_display() {
  local n
  for n in $(seq 90 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      echo "$n"
      return
    fi
  done
  return 1
}

# start_xvfb N WxH: starts Xvfb on display :N with a 24-bit screen of that size, sets xvfb_pid
# and waits until it takes connections.
start_xvfb() {
  Xvfb ":$1" -screen 0 "${2}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$1 ]] && break; sleep 0.1; done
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
