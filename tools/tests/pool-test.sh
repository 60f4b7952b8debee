#!/usr/bin/env bash
# Tests of the tests' prefix pool (tools/env.sh, tools/pool-run.sh), each in
# the slot ctest gave it; run by ctest inside tools/test.sh.
#   tools/tests/pool-test.sh CASE
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${PENDRAVINE_BUILD:-$root/build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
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

# Plays ctest: a test program run by pool-run.sh waits on its input when its
# slot's server crashes. The launcher says so and fails at once, and the next
# program in the slot runs under a new server.
crash_contained() {
  local id slot old new out="$scratch/run.log" run rc start program=
  id=${CTEST_RESOURCE_GROUP_0_PREFIX:-}
  id=${id#id:}
  id=${id%%,*}
  if [ -z "${PENDRAVINE_POOL:-}" ] || [ -z "$id" ]; then
    echo "skipped: needs a slot of the pool of tools/test.sh"
    exit 77
  fi
  slot=$PENDRAVINE_POOL/$id
  old=$(cat "$slot/.pendravine-server" 2>/dev/null)
  kill -0 "$old" 2>/dev/null || { fail "the slot has no Wine server"; return; }
  mkfifo "$scratch/input"
  "$root/tools/pool-run.sh" "$build/bin/PrefixKeeper.exe" <"$scratch/input" >"$out" 2>&1 &
  run=$!
  exec {input}>"$scratch/input"
  local pid
  for _ in $(seq 300); do
    for pid in $(ps -o pid= --ppid "$run"); do
      ! grep -q 'PrefixKeeper[.]exe' <<<"$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" || program=$pid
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
  kill -0 "$old" 2>/dev/null && fail "the crashed server still runs"
  [ ! -e "/proc/$program" ] || fail "the test program outlived its server"
  "$root/tools/pool-run.sh" cmd.exe /c exit </dev/null >"$out" 2>&1 || fail "the next program in the slot failed: $(cat "$out")"
  new=$(cat "$slot/.pendravine-server" 2>/dev/null)
  [ -n "$new" ] && [ "$new" != "$old" ] && kill -0 "$new" 2>/dev/null || fail "the slot has no new Wine server"
}

case "${1:-}" in
  ServerSurvives) server_survives ;;
  CrashContained) crash_contained ;;
  *) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "passed"
