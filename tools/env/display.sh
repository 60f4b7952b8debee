# Displays: the run's private Xvfb when no display answers, and one per
# slot of the tests' pool under it. Sourced by tools/env.sh.

pendravine_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && return 0
    echo "DISPLAY=$DISPLAY is set, but no X server answers there: using a private Xvfb instead." >&2
  fi
  local fdfile
  fdfile=$(mktemp)
  # -displayfd picks a free display number and reports it.
  "${pendravine_own_group[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  PENDRAVINE_XVFB_PID=$!
  pendravine_record "$PENDRAVINE_XVFB_PID" Xvfb
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; rm -f "$fdfile"; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  # Scripts started from this one (the tools' tests) share it and know it.
  export PENDRAVINE_DISPLAY_IS_XVFB=1
  rm -f "$fdfile"
}

# A private Xvfb on a free display, ended when the pool is: prints its pid
# and display number.
pendravine_slot_xvfb() {
  local fdfile pid
  fdfile=$(mktemp)
  (pendravine_close_fds; exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" </dev/null >/dev/null 2>&1) &
  pid=$!
  pendravine_record "$pid" "Xvfb of a slot"
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  [ -s "$fdfile" ] || { kill "$pid" 2>/dev/null; rm -f "$fdfile"; echo "Xvfb did not start" >&2; return 1; }
  echo "$pid :$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}
