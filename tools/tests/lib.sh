# What the scripts' tests (tools-test.sh, pool-test.sh) share; sourced.

failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Processes left of a session (a script started with setsid), found by the
# session's id in /proc, not by name: "pid command".
session_processes() {
  local stat fields pid
  for stat in /proc/[0-9]*/stat; do
    fields=$(cat "$stat" 2>/dev/null) || continue
    pid=${fields%% *}
    fields=(${fields##*) })  # state ppid pgrp session ...
    # One killed a moment ago is there until it is reaped, but gone.
    [ "${fields[3]}" = "$1" ] && [ "${fields[0]}" != Z ] || continue
    echo "$pid $( (tr "\\0" " " <"/proc/$pid/cmdline") 2>/dev/null | cut -c1-80)"
  done
}

# ends_within SECONDS PID: true when the process ends in time; else what is
# left of its session (when it leads one) is killed.
ends_within() {
  local i
  for i in $(seq $(($1 * 10))); do
    kill -0 "$2" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 $(session_processes "$2" | cut -d' ' -f1) 2>/dev/null
  return 1
}

# failing_keeper_wine FOLDER COUNT: a "wine" in FOLDER, to go before Wine's
# in PATH, under which the prefix keeper's first COUNT starts end at once,
# before any desktop, with status 1.
failing_keeper_wine() {
  local real
  real=$(command -v wine)
  mkdir -p "$1"
  {
    echo '#!/bin/bash'
    echo 'case "$1" in */PrefixKeeper.exe)'
    echo "  n=\$(cat '$1/keeper-starts' 2>/dev/null || echo 0)"
    echo "  [ \$n -ge $2 ] || { echo \$((n + 1)) >'$1/keeper-starts'; exit 1; } ;;"
    echo 'esac'
    echo "exec '$real' \"\$@\""
  } >"$1/wine"
  chmod +x "$1/wine"
}
