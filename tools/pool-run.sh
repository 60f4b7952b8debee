#!/usr/bin/env bash
# ctest's launcher for the tests: runs a test program (a Windows program
# through Wine, or any other command) in the slot of the prefix pool that
# ctest gave the test (RESOURCE_GROUPS prefix:1; see pendravine_start_pool in
# tools/env.sh), with that slot's display. Without a slot (test discovery,
# a ctest run without the pool's resource file) it runs in WINEPREFIX as
# set.
#   tools/pool-run.sh PROGRAM [ARGUMENTS...]
# While the program runs it watches the slot's Wine server: when the server
# dies, every program of the slot would wait forever, so the test fails at
# once saying so, and the slot gets a new server for the next test.
set -uo pipefail

program=("$@")
case "${1:-}" in *.exe | *.EXE) program=(wine "$@") ;; esac

id=
if [ -n "${PENDRAVINE_POOL:-}" ] && [ -n "${CTEST_RESOURCE_GROUP_COUNT:-}" ]; then
  id=${CTEST_RESOURCE_GROUP_0_PREFIX:-}  # "id:3,slots:1"
  id=${id#id:}
  id=${id%%,*}
fi
[ -n "$id" ] || exec "${program[@]}"

slot=$PENDRAVINE_POOL/$id
export WINEPREFIX=$slot
[ ! -f "$slot/.pendravine-display" ] || export DISPLAY="$(cat "$slot/.pendravine-display")"

# Only the parts of the set-up a slot needs: its processes, its Wine server,
# and the pool's slot functions for a restart.
PENDRAVINE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PENDRAVINE_BUILD=${PENDRAVINE_POOL%/*}
for part in processes wine pool; do source "$PENDRAVINE_ROOT/tools/env/$part.sh"; done

# The slot's server, once the slot is ready: the process the slot's start
# wrote down when its desktop was up, when that is still the slot's server.
slot_server() {
  local pid start
  read -r pid start 2>/dev/null <"$slot/.pendravine-server" || return 1
  pendravine_same_process "$pid" "$start" && grep -qx "$pid" <<<"$(pendravine_wineserver_pid "$slot")" || return 1
  echo "$pid"
}

# restart_slot [afresh]: a new server and background processes for the
# slot, after every program of the old one has gone (they wait forever
# without it); "afresh": the slot made anew from the template first.
restart_slot() {
  (
    # Beside the slot, which a remake removes.
    exec {lock}>"$PENDRAVINE_POOL/.restart-$id"
    # Another launcher of the slot may be restarting it: one restart does.
    flock -w 120 "$lock" || { echo "pool-run: another launcher has been restarting $slot for 120 s" >&2; exit 1; }
    if [ "${1:-}" = afresh ]; then
      [ -e "$slot/.pendravine-dirty" ] || exit 0
      pendravine_remake_slot "$slot" "${PENDRAVINE_POOL_TEMPLATE:-}" {lock}>&-
    else
      slot_server >/dev/null && exit 0
      for pid in $(pendravine_prefix_processes "$slot"); do kill -9 "$pid" 2>/dev/null; done
      pendravine_start_slot "$slot" {lock}>&- && exit 0
      echo "pool-run: $slot did not start again; making it afresh" >&2
      pendravine_remake_slot "$slot" "${PENDRAVINE_POOL_TEMPLATE:-}" {lock}>&-
    fi
  )
}

# A slot whose last test failed, timed out or was stopped may hold what that
# test left (a stand-in in its system folder, a registry change, a program):
# it is made afresh before this test.
if [ -e "$slot/.pendravine-dirty" ] && [ -n "${PENDRAVINE_POOL_TEMPLATE:-}" ]; then
  echo "pool-run: the last test in $slot did not pass; making the slot afresh" >&2
  restart_slot afresh || { echo "pool-run: could not make $slot afresh" >&2; exit 1; }
fi
: >"$slot/.pendravine-dirty"

server=$(slot_server)
if [ -z "$server" ]; then
  echo "pool-run: $slot has no Wine server ready (an earlier test crashed it, or its last start failed); starting it again" >&2
  restart_slot || { echo "pool-run: no new Wine server for $slot" >&2; exit 1; }
  server=$(slot_server) || { echo "pool-run: no new Wine server for $slot" >&2; exit 1; }
fi

# The program's output goes to a file of the launcher's, which passes it on
# to ctest as it comes: a program the test left behind (Wine's desktop
# program, started by a test's first window, keeps that window's standard
# handles) then holds that file, never ctest's pipe, and ctest does not wait
# for it once the test has ended. Its input is the launcher's (a job's would
# be /dev/null).
output=$(mktemp "${TMPDIR:-/tmp}/pool-run.XXXXXX")
trap 'rm -f "$output"' EXIT
"${program[@]}" <&0 >"$output" 2>&1 &
child=$!
# Ends once the program has and what it wrote is passed on.
tail -c +1 -s 0.1 --pid="$child" -f "$output" </dev/null &
relay=$!
# Stopped with the test (ctest's timeout, Ctrl-C): the program goes too.
trap 'kill "$child" "$relay" 2>/dev/null; exit 143' TERM
trap 'kill "$child" "$relay" 2>/dev/null; exit 130' INT
(while pendravine_alive "$server"; do sleep 0.2; done) </dev/null >/dev/null 2>&1 &
watcher=$!
wait -n -p ended "$child" "$watcher"
status=$?
# The rest of the program's output, within seconds: tail looks for the
# program every 0.1 s, and reads to the end once it has gone.
finish_relay() {
  for _ in $(seq 50); do kill -0 "$relay" 2>/dev/null || break; sleep 0.1; done
  kill "$relay" 2>/dev/null
  wait "$relay" 2>/dev/null
}
# A program may also end by itself when its server goes.
if [ "$ended" = "$child" ] && pendravine_alive "$server"; then
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  finish_relay
  # Passed or skipped: the slot is as the test found it.
  [ "$status" -ne 0 ] && [ "$status" -ne 77 ] || rm -f "$slot/.pendravine-dirty"
  exit "$status"
fi
kill "$watcher" 2>/dev/null
kill -9 "$child" 2>/dev/null
wait "$child" 2>/dev/null
finish_relay
echo "pool-run: the Wine server of $slot (pid $server) died while the test ran; its programs cannot go on," \
  "so the test fails here. Ending what was left of the slot and starting a new server for the next test." >&2
restart_slot >&2 || echo "pool-run: no new Wine server for $slot" >&2
exit 1
