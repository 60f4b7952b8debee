#!/usr/bin/env bash
# Tests of the developer scripts, run by ctest inside tools/test.sh (which
# provides the display, the sound server's environment and the tests'
# prefix). Nothing here installs or removes a package.
#   tools/tests/tools-test.sh CASE
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${PENDRAVINE_BUILD:-$root/build}
# run.sh and bench.sh here get a prefix of their own, not that of an applet
# the developer may be running meanwhile; one per case, so that cases that
# run the applet (one instance per prefix) can run at the same time.
export PENDRAVINE_RUN_PREFIX=wineprefix-tools-${1:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expect_eq() {  # what, expected, actual
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

# Processes whose environment names the prefix, found by it and not by name.
prefix_processes() {
  local file pid
  for file in $(grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" != "$BASHPID" ] || continue
    echo "$pid $( (tr "\\0" " " <"/proc/$pid/cmdline") 2>/dev/null | cut -c1-80)"
  done
}

# The set-up's functions, in a subshell of the caller.
load_env() {
  source "$root/tools/env.sh"
  set +e
}

# The sound server is chosen from what the machine has, and no choice installs
# a daemon or anything that a log-in would start.
sound_server_choice() {
  load_env
  local row facts plan
  for row in "yes no:pipewire" "yes yes:pipewire" "no yes:pulseaudio" "no no:unpacked"; do
    facts=${row%%:*}
    plan=$(pendravine_sound_plan $facts)
    expect_eq "plan for PipeWire pulse/PulseAudio = $facts" "${row#*:}" "$plan"
    for package in $(pendravine_sound_packages "$plan"); do
      case "$package" in
        pulseaudio | pipewire* | wireplumber) fail "plan $plan installs the daemon package $package" ;;
      esac
    done
  done
}

# An install whose apt plan removes a package (PulseAudio's, on a PipeWire
# desktop, removes pipewire-audio) is not made; one that removes nothing is.
install_removes_nothing() {
  load_env
  local calls="$scratch/calls"
  pendravine_apt_get() { echo "$*" >>"$calls"; }
  apt-get() { [ "$1" = -s ] && printf '%s\n' "$fake_plan"; }
  local removing="Remv pipewire-audio [0.3.65-3]
Remv pipewire-alsa [0.3.65-3]
Inst pulseaudio (16.1+dfsg1-2+b1 Debian:12/stable [amd64])"
  local plain="Inst pulseaudio-utils (16.1+dfsg1-2+b1 Debian:12/stable [amd64])
Conf pulseaudio-utils (16.1+dfsg1-2+b1 Debian:12/stable [amd64])"
  expect_eq "removals found in a plan" "pipewire-audio pipewire-alsa" \
    "$(pendravine_planned_removals <<<"$removing" | tr '\n' ' ' | sed 's/ $//')"
  fake_plan=$removing
  if pendravine_install pulseaudio 2>"$scratch/err"; then fail "an install that removes packages was made"; fi
  [ ! -s "$calls" ] || fail "apt-get was asked to install: $(cat "$calls")"
  grep -q pipewire-audio "$scratch/err" || fail "the refusal does not name what would go: $(cat "$scratch/err")"
  fake_plan=$plain
  pendravine_install --no-install-recommends pulseaudio-utils || fail "an install that removes nothing was refused"
  expect_eq "the install made" "install -y -qq --no-install-recommends pulseaudio-utils" "$(cat "$calls" 2>/dev/null)"
}

# The private sound server and its clients (pactl, and a Wine program that
# lists the audio devices) leave nothing in the home folder.
no_sound_files_in_home() {
  load_env
  export HOME="$scratch/home"
  mkdir -p "$HOME"
  unset PULSE_SERVER PULSE_CLIENTCONFIG PULSE_COOKIE
  pendravine_start_sound || { fail "the private sound server did not start"; return; }
  pactl info >/dev/null 2>&1 || fail "pactl does not reach the private server"
  grep -q speakers <<<"$(pactl list short sinks)" || fail "the private server has no outputs"
  [ -z "${WINEPREFIX:-}" ] || wine "$build/bin/stats_bench.exe" >/dev/null 2>&1 || fail "a Wine program with sound failed"
  pendravine_stop_sound
  local left
  left=$(cd "$HOME" && find . -mindepth 1 | head)
  [ -z "$left" ] || fail "the home folder got: $left"
}

# Two scripts of this clone in one prefix: the one that leaves first stops
# nothing of the other's, and the last one leaves no process of the prefix.
shared_prefix() {
  load_env
  trap 'pendravine_cleanup; rm -rf "$scratch"' EXIT
  pendravine_prefix_name=wineprefix
  pendravine_prepare_wine
  local server keeper
  server=$(pendravine_wineserver_pid)
  [ -n "$server" ] || { fail "no Wine server for $WINEPREFIX"; return; }
  mkfifo "$scratch/input"
  wine "$build/bin/PrefixKeeper.exe" <"$scratch/input" >/dev/null 2>&1 &
  keeper=$!
  exec {input}>"$scratch/input"
  # The other script, through its whole life.
  (
    load_env
    pendravine_prefix_name=wineprefix
    trap pendravine_cleanup EXIT
    pendravine_prepare_wine
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  ) || fail "the second script failed"
  sleep 1
  kill -0 "$keeper" 2>/dev/null || fail "the first script's program ended with the second script"
  expect_eq "the prefix's server after the second script" "$server" "$(pendravine_wineserver_pid)"
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || fail "the first script cannot start a program any more"
  exec {input}>&-
  wait "$keeper"
  pendravine_cleanup
  # Inside tools/test.sh the suite still holds the prefix; alone, this was the last script.
  if [ -z "$(pendravine_prefix_unused && echo free)" ]; then
    return
  fi
  [ -z "$(pendravine_wineserver_pid)" ] || fail "the last script left the prefix's server running"
  local left
  left=$(prefix_processes "$WINEPREFIX")
  [ -z "$left" ] || fail "the last script left: $left"
}

# The CPU benchmark measures and stops only the applet it started: a busy
# decoy named like the applet, started while the benchmark runs, is neither
# measured nor ended, and the server's share is that of the prefix's own.
cpu_benchmark_decoy() {
  local prefix="$build/$PENDRAVINE_RUN_PREFIX" out="$scratch/bench.log" bench decoy seen=
  PENDRAVINE_CPU_SECONDS=3 "$root/tools/bench.sh" cpu >"$out" 2>&1 &
  bench=$!
  # The decoy comes once the applet runs, so it is the newest of that name.
  for _ in $(seq 1200); do
    # Not a pipe into grep -q: with pipefail, a list that goes on past the
    # applet's line dies of SIGPIPE and the match counts as none.
    if grep -q 'bin/Pendravine[.]exe' <<<"$(prefix_processes "$prefix")"; then seen=1; break; fi
    kill -0 "$bench" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$seen" ] || fail "the benchmark's applet was never seen"
  bash -c 'exec -a Pendravine.exe bash -c "while :; do :; done"' &
  decoy=$!
  wait "$bench" || fail "the benchmark failed: $(cat "$out")"
  kill -0 "$decoy" 2>/dev/null || fail "the decoy was ended"
  kill "$decoy" 2>/dev/null
  wait "$decoy" 2>/dev/null
  local line applet server
  line=$(grep 'of one core' "$out")
  applet=$(sed -n 's/.*: \([0-9.]*\) % of one core.*/\1/p' <<<"$line")
  server=$(sed -n 's/.*(wineserver \([0-9.]*\) %).*/\1/p' <<<"$line")
  [ -n "$applet" ] && [ -n "$server" ] || { fail "no CPU share reported: $(cat "$out")"; return; }
  # The decoy spins a whole core.
  awk -v a="$applet" 'BEGIN { exit !(a < 50) }' || fail "the applet's share $applet % is the decoy's"
  awk -v s="$server" 'BEGIN { exit !(s > 0) }' || fail "the wineserver's share is $server %"
}

# Ctrl-C on the demonstration: nothing of it stays in the prefix, and the
# script says it was interrupted and exits non-zero.
interrupted_demonstration() {
  local prefix="$build/$PENDRAVINE_RUN_PREFIX" out="$scratch/demo.log" run rc seen=
  local standin="$prefix/drive_c/windows/system32/nvapi64.dll"
  # A process group of its own, as a terminal's foreground job has, and
  # Ctrl-C not ignored, as a job started with & has it here.
  perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die' setsid "$root/tools/run.sh" --demo >"$out" 2>&1 &
  run=$!
  for _ in $(seq 1200); do
    if [ -f "$standin" ]; then seen=1; break; fi
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$seen" ] || fail "the demonstration never put its stand-in in place: $(cat "$out")"
  sleep 2
  kill -INT -- "-$run"
  wait "$run"
  rc=$?
  [ "$rc" -ne 0 ] || fail "the interrupted run exited with 0"
  grep -q 'Interrupted' "$out" || fail "no word of the interruption: $(cat "$out")"
  ! grep -q 'exited with code' "$out" || fail "an interrupted run reports an exit code: $(grep 'exited with code' "$out")"
  [ ! -f "$standin" ] || fail "the GPU stand-in stayed in the system folder"
  ! grep -qF 'demo@pendravine.invalid' "$prefix/user.reg" || fail "the demonstration's mail account stayed in the registry"
  local left
  left=$(prefix_processes "$prefix")
  [ -z "$left" ] || fail "processes of the run's prefix stayed: $left"
}

case "${1:-}" in
  SoundServerChoice) sound_server_choice ;;
  InstallRemovesNothing) install_removes_nothing ;;
  NoSoundFilesInHome) no_sound_files_in_home ;;
  SharedPrefix) shared_prefix ;;
  CpuBenchmarkDecoy) cpu_benchmark_decoy ;;
  InterruptedDemonstration) interrupted_demonstration ;;
  *) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "passed"
