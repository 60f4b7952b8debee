#!/usr/bin/env bash
# Tests of the tests' prefix pool (tools/env.sh, tools/pool-run.sh), each in
# the slot ctest gave it; run by ctest inside tools/test.sh.
#   tools/tests/pool-test.sh CASE
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${PENDRAVINE_BUILD:-$root/build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tools/tests/lib.sh"

# True while a process runs: a dead server stays a zombie until the
# machine's first process reaps it (seconds here), and "kill -0" counts it.
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ "${stat:0:1}" != [ZX] ]]
}

# Runs through pool-run.sh, in the slot's prefix: one program counts its
# handles the way the soak and the benchmarks do, over and over, while six
# shells keep starting programs in the same prefix. Asking for the system's
# handle list there (HandleCountLoop --system-list) kills Wine 8's server
# within seconds; counting must not.
server_survives() {
  source "$root/tools/env.sh"
  set +e
  local server starters=() i out="$scratch/count" end
  server=$(pendravine_wineserver_pid)
  [ -n "$server" ] || { fail "no Wine server for $WINEPREFIX"; return; }
  end=$((SECONDS + 6))
  for i in 1 2 3 4 5 6; do
    (while [ "$SECONDS" -lt "$end" ]; do timeout 30 wine cmd.exe /c exit </dev/null >/dev/null 2>&1; done) &
    starters+=($!)
  done
  timeout 60 wine "$build/bin/HandleCountLoop.exe" 6 ${PENDRAVINE_POOL_TEST_QUERY:-} </dev/null >"$out" 2>&1 ||
    fail "the counting program failed: $(cat "$out")"
  wait "${starters[@]}"
  kill -0 "$server" 2>/dev/null || fail "the prefix's Wine server (pid $server) died"
  [ "$(pendravine_wineserver_pid)" = "$server" ] || fail "the prefix has another Wine server: $(pendravine_wineserver_pid)"
  grep -q 'rounds' "$out" || fail "no count made: $(cat "$out")"
  echo "$(cat "$out")"
}

# Plays ctest: a test program run by pool-run.sh when its slot's server
# crashes, one that then waits forever (a Wine program on its input) and one
# that ends by itself at once (as a Wine program may, while the dead server
# is not yet reaped). The launcher says so and fails at once, and the next
# program in the slot runs under a new server.
#   crash_contained Waits|Ends
crash_contained() {
  local slot old new out="$scratch/run.log" run rc start program= command name
  slot=$(given_slot) || exit 77
  read -r old _ 2>/dev/null <"$slot/.pendravine-server"
  alive "$old" || { fail "the slot has no Wine server"; return; }
  case "$1" in
    Waits) command=("$build/bin/PrefixKeeper.exe") name='PrefixKeeper[.]exe' ;;
    Ends)
      {
        echo '#!/bin/bash'
        echo 'read -r server _ <"$WINEPREFIX/.pendravine-server"'
        echo 'while s=$(cat "/proc/$server/stat" 2>/dev/null) && [[ "${s##*) }" != [ZX]* ]]; do sleep 0.02; done'
        echo 'exit 1'
      } >"$scratch/ends-with-its-server"
      chmod +x "$scratch/ends-with-its-server"
      command=("$scratch/ends-with-its-server") name='ends-with-its-server'
      ;;
    *) echo "unknown row: $1" >&2; exit 2 ;;
  esac
  mkfifo "$scratch/input"
  "$root/tools/pool-run.sh" "${command[@]}" <"$scratch/input" >"$out" 2>&1 &
  run=$!
  exec {input}>"$scratch/input"
  local pid
  for _ in $(seq 300); do
    for pid in $(ps -o pid= --ppid "$run"); do
      ! grep -q "$name" <<<"$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" || program=$pid
    done
    [ -z "$program" ] || break
    sleep 0.1
  done
  [ -n "$program" ] || { fail "the test program did not start: $(cat "$out")"; exec {input}>&-; return; }
  sleep 1
  kill -SEGV "$old"
  start=$SECONDS
  wait "$run"
  rc=$?
  exec {input}>&-
  [ "$rc" -ne 0 ] || fail "the test whose server crashed passed"
  [ $((SECONDS - start)) -lt 30 ] || fail "the crash was noticed only after $((SECONDS - start)) s"
  grep -q "Wine server of $slot (pid $old) died" "$out" || fail "no word of the crash: $(cat "$out")"
  alive "$old" && fail "the crashed server still runs"
  [ ! -e "/proc/$program" ] || fail "the test program outlived its server"
  "$root/tools/pool-run.sh" cmd.exe /c exit </dev/null >"$out" 2>&1 || fail "the next program in the slot failed: $(cat "$out")"
  read -r new _ 2>/dev/null <"$slot/.pendravine-server"
  [ -n "$new" ] && [ "$new" != "$old" ] && alive "$new" || fail "the slot has no new Wine server"
}

# The slot ctest gave this test ("id:3,slots:1"); skips without the pool.
given_slot() {
  local id=${CTEST_RESOURCE_GROUP_0_PREFIX:-}
  id=${id#id:}
  id=${id%%,*}
  if [ -z "${PENDRAVINE_POOL:-}" ] || [ -z "$id" ]; then
    echo "skipped: needs a slot of the pool of tools/test.sh"
    exit 77
  fi
  echo "$PENDRAVINE_POOL/$id"
}

# A slot made afresh and at once a test program that opens a window. Wine
# starts a prefix's desktop from whichever program first asks for it, and
# the desktop keeps that program's standard handles: when it was a test's,
# ctest waited for the test's output until its timeout. Round after round
# (PENDRAVINE_FRESH_SLOT_ROUNDS), one of:
#   Restarted  the slot's server and every program of it gone (as after a
#              crash), so that the launcher starts the slot anew, which must
#              have its desktop up before the program runs;
#   Bare       a slot with a server but no desktop or background processes
#              yet, which the program starts itself: its output must end
#              with the program all the same.
fresh_slot_windowed() {
  local row=$1 slot rounds=${PENDRAVINE_FRESH_SLOT_ROUNDS:-5} round early=0 hangs=0 failed=0 program
  slot=$(given_slot) || exit 77
  source "$root/tools/env.sh"
  set +e
  # The program, started by the launcher in the slot: says whether the
  # slot's desktop was there before it, then opens its window and ends.
  program="$scratch/windowed"
  {
    echo '#!/bin/bash'
    echo "desktop=no"
    echo 'for f in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do'
    echo '  [[ "$(tr "\0" " " <"${f%environ}cmdline" 2>/dev/null)" != *"explorer.exe /desktop"* ]] || desktop=yes'
    echo 'done'
    echo 'echo "desktop before the program: $desktop"'
    echo "exec wine '$build/bin/PrefixKeeper.exe' </dev/null"
  } >"$program"
  chmod +x "$program"
  for round in $(seq "$rounds"); do
    end_slot "$slot" || { fail "round $round: the slot's server did not end"; break; }
    case "$row" in
      Restarted)
        windowed_round "$round" || break
        grep -q 'desktop before the program: yes' "$scratch/output.log" || early=$((early + 1))
        ;;
      Bare)
        WINEPREFIX=$slot wineserver -p </dev/null >/dev/null 2>&1
        pendravine_pid_stamp "$(pendravine_wineserver_pid "$slot")" >"$slot/.pendravine-server"
        windowed_round "$round" || break
        ;;
      *) echo "unknown row: $row" >&2; exit 2 ;;
    esac
  done
  # The next test's launcher starts the slot anew.
  end_slot "$slot"
  if [ "$row" = Restarted ]; then
    echo "$early of $rounds restarted slots were handed out before their desktop was up"
    [ "$early" -eq 0 ] || fail "a slot was handed out before its desktop was up in $early of $rounds rounds"
  fi
  echo "$hangs of $rounds outputs stayed open after their program ended; $failed programs failed"
  [ "$hangs" -eq 0 ] || fail "a program's output outlived it in $hangs of $rounds rounds"
  [ "$failed" -eq 0 ] || fail "$failed of $rounds programs in a fresh slot failed"
}

# Ends a slot's server with every program of it.
end_slot() {
  local server
  read -r server _ 2>/dev/null <"$1/.pendravine-server"
  WINEPREFIX=$1 timeout 10 wineserver -k </dev/null >/dev/null 2>&1
  for _ in $(seq 100); do [ -n "$server" ] && alive "$server" || break; sleep 0.1; done
  for pid in $(pendravine_prefix_processes "$1"); do kill -9 "$pid" 2>/dev/null; done
  ! alive "$server"
}

# windowed_round WHAT: the program through the launcher, its output read
# until its end: counts a program that failed and an output that stayed
# open five seconds after the launcher ended.
windowed_round() {
  local run reader rc
  rm -f "$scratch/output"
  mkfifo "$scratch/output"
  cat "$scratch/output" >"$scratch/output.log" &
  reader=$!
  # Both outputs into the one pipe, as ctest reads them.
  "$root/tools/pool-run.sh" "$program" </dev/null >"$scratch/output" 2>&1 &
  run=$!
  if ! ends_within 60 "$run"; then
    fail "round $1: the launcher still ran 60 s later: $(cat "$scratch/output.log")"
    kill "$run" "$reader" 2>/dev/null
    return 1
  fi
  wait "$run"
  rc=$?
  [ "$rc" -eq 0 ] || { failed=$((failed + 1)); echo "round $1: the program failed ($rc): $(cat "$scratch/output.log")"; }
  if ! ends_within 5 "$reader"; then
    hangs=$((hangs + 1))
    echo "round $1: the program's output stayed open after it ended"
    kill "$reader" 2>/dev/null
  fi
  wait "$reader" 2>/dev/null
  return 0
}

# Plays ctest: the launcher runs a program in the prefix of the slot ctest
# gave and on that slot's display (each slot has its own under a private
# Xvfb, so that no window of one test takes another's focus), not in the
# prefix or on the display the launcher was started with.
slot_environment() {
  local slot out="$scratch/env" want_display
  slot=$(given_slot) || exit 77
  want_display=$(cat "$slot/.pendravine-display" 2>/dev/null || echo "${DISPLAY:-}")
  WINEPREFIX=/nowhere DISPLAY=:nowhere "$root/tools/pool-run.sh" bash -c 'echo "$WINEPREFIX $DISPLAY"' </dev/null >"$out" 2>&1 ||
    fail "the program failed: $(cat "$out")"
  expect_line="$slot $want_display"
  [ "$(tail -n1 "$out")" = "$expect_line" ] || fail "the program ran with '$(tail -n1 "$out")', not '$expect_line'"
}

# A slot whose prefix keeper ends at once, before the desktop (a "wine" of
# the test's own in front of Wine's, for the keeper's first starts), made
# afresh from the template as the pool makes it:
#   First   the first start fails: the slot is made afresh and started once
#           more, and is ready, its desktop up and its server written down;
#   Always  both fail: the failure names the slot's log, which tells what
#           became of the keeper and the server, and the slot is not ready
#           (no server written down); the next program in it, through the
#           launcher, has the slot started anew.
keeper_fails() {
  local row=$1 slot fails out="$scratch/remake.log" log rc pid start
  slot=$(given_slot) || exit 77
  case "$row" in
    First) fails=1 ;;
    Always) fails=2 ;;
    *) echo "unknown row: $row" >&2; exit 2 ;;
  esac
  source "$root/tools/env.sh"
  set +e
  log=$(pendravine_slot_log "$slot")
  failing_keeper_wine "$scratch/wrap" "$fails"
  # In a subshell: the start sets the slot's WINEPREFIX, by which the
  # launcher below would take this shell for one of the slot's programs.
  (PATH="$scratch/wrap:$PATH" pendravine_remake_slot "$slot" "$PENDRAVINE_POOL_TEMPLATE") >"$out" 2>&1
  rc=$?
  grep -q "PrefixKeeper.exe ended with status 1" "$log" || fail "the slot's log does not tell the keeper's end: $(cat "$log")"
  grep -q "Its Wine server now: [0-9]" "$log" || fail "the slot's log does not tell what became of its server: $(cat "$log")"
  pid= start=
  read -r pid start _ 2>/dev/null <"$slot/.pendravine-server"
  case "$row" in
    First)
      [ "$rc" -eq 0 ] || fail "the slot made afresh after a failed start did not start: $(cat "$out")"
      grep -q 'making it afresh and starting it once more' "$out" || fail "no word of the second start: $(cat "$out")"
      pendravine_same_process "$pid" "$start" && [ "$(pendravine_wineserver_pid "$slot")" = "$pid" ] ||
        fail "the slot is ready without its server written down ('$pid $start')"
      [ -s "$slot/.pendravine-desktop" ] || fail "the slot is ready without its desktop"
      ;;
    Always)
      [ "$rc" -ne 0 ] || fail "a slot whose keeper failed twice started"
      grep -qF "$log" "$out" || fail "the failure does not name the slot's log: $(cat "$out")"
      [ -z "$pid" ] || fail "a slot that did not start has its server written down, as if ready"
      "$root/tools/pool-run.sh" cmd.exe /c exit </dev/null >"$out" 2>&1 || fail "the next program in the slot failed: $(cat "$out")"
      read -r pid start _ 2>/dev/null <"$slot/.pendravine-server"
      pendravine_same_process "$pid" "$start" && [ -s "$slot/.pendravine-desktop" ] ||
        fail "the launcher did not start the slot anew: $(cat "$out")"
      ;;
  esac
}

case "${1:-}" in
  ServerSurvives) server_survives ;;
  FreshSlotWindowed) fresh_slot_windowed "${2:-}" ;;
  SlotEnvironment) slot_environment ;;
  CrashContained) crash_contained "${2:-Waits}" ;;
  KeeperFails) keeper_fails "${2:-}" ;;
  *) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "passed"
