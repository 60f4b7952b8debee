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

# The slot's server, when it is alive: its pid, checked by the folder it
# works in (server-<device>-<inode> of the prefix).
slot_server() {
  local pid want
  pid=$(cat "$slot/.pendravine-server" 2>/dev/null) || return 1
  want=$(printf 'server-%x-%x' "$(stat -c %d "$slot")" "$(stat -c %i "$slot")")
  [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$want" ]] || return 1
  echo "$pid"
}

# A new server and background processes for the slot, after every program
# of the old one has gone (they wait forever without it).
restart_slot() {
  (
    source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
    set +e
    exec {lock}>"$slot/.pendravine-restart"
    flock "$lock"
    slot_server >/dev/null && exit 0
    for pid in $(pendravine_prefix_processes "$slot"); do kill -9 "$pid" 2>/dev/null; done
    PENDRAVINE_BUILD=${PENDRAVINE_POOL%/*}
    pendravine_start_slot "$slot" {lock}>&-
  )
}

server=$(slot_server)
if [ -z "$server" ]; then
  echo "pool-run: the Wine server of $slot is gone (an earlier test crashed it); starting a new one" >&2
  restart_slot || { echo "pool-run: no new Wine server for $slot" >&2; exit 1; }
  server=$(slot_server) || { echo "pool-run: no new Wine server for $slot" >&2; exit 1; }
fi

# Its input is the launcher's (a job's would be /dev/null).
"${program[@]}" <&0 &
child=$!
# Stopped with the test (ctest's timeout, Ctrl-C): the program goes too.
trap 'kill "$child" 2>/dev/null; exit 143' TERM
trap 'kill "$child" 2>/dev/null; exit 130' INT
tail --pid="$server" -s 0.2 -f /dev/null &
watcher=$!
wait -n -p ended "$child" "$watcher"
status=$?
# A program may also end by itself when its server goes.
if [ "$ended" = "$child" ] && kill -0 "$server" 2>/dev/null; then
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  exit "$status"
fi
kill "$watcher" 2>/dev/null
echo "pool-run: the Wine server of $slot (pid $server) died while the test ran; its programs cannot go on," \
  "so the test fails here. Ending what was left of the slot and starting a new server for the next test." >&2
kill -9 "$child" 2>/dev/null
restart_slot >&2 || echo "pool-run: no new Wine server for $slot" >&2
exit 1
