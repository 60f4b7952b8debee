#!/usr/bin/env bash
# Tests of the developer scripts, run by ctest inside tools/test.sh (which
# provides the display, the sound server's environment and the tests'
# prefix). Nothing here installs or removes a package.
#   tools/tests/tools-test.sh CASE
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${PENDRAVINE_BUILD:-$root/build}
# run.sh and bench.sh here get a prefix of their own, not that of an applet
# the developer may be running meanwhile; one per case and row, so that
# cases that run the applet (one instance per prefix) can run at the same time.
pendravine_case_name=$(IFS=-; echo "${*:-}")
export PENDRAVINE_RUN_PREFIX=wineprefix-tools-$pendravine_case_name
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tools/tests/lib.sh"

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

# The case's run prefix made afresh from the pool's template, as a slot is
# (seconds, where a new prefix takes Wine tens of seconds), after ending
# whatever an earlier run left in the old one. Outside tools/test.sh (no
# template) run.sh and bench.sh make their own.
fresh_run_prefix() {
  local prefix="$build/$PENDRAVINE_RUN_PREFIX" template
  template=$(load_env; pendravine_template_dir)
  [ -f "$template/.pendravine-ready" ] || return 0
  (
    load_env
    export WINEPREFIX=$prefix
    kill -9 $(pendravine_wineserver_pid) $(pendravine_prefix_processes "$prefix") 2>/dev/null
    pendravine_copy_prefix "$template" "$prefix"
  )
}

# A prefix of the test's own (an empty folder is enough for a Wine server),
# with its server ended by pid at exit, whatever the code under test left.
own_prefix() {
  export WINEPREFIX="$scratch/prefix"
  mkdir -p "$WINEPREFIX"
  trap 'kill -9 $(pendravine_wineserver_pid) 2>/dev/null; rm -rf "$scratch"' EXIT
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
  # What a script that ends normally does with its record of what it started.
  pendravine_forget_run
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

# A slot's processes are those whose WINEPREFIX is the slot's whole path:
# ending slot 1 (as a pool start or the launcher does) leaves slot 10's
# programs (a machine with eleven cores or more has both) and slot 1's
# template's. No Wine: sleeping processes with those environments.
slot_processes_by_whole_prefix() {
  load_env
  local pool="$scratch/pool" one ten template
  mkdir -p "$pool/1" "$pool/10" "$pool/1-template"
  WINEPREFIX=$pool/1 sleep 60 &
  one=$!
  WINEPREFIX=$pool/10 sleep 60 &
  ten=$!
  WINEPREFIX=$pool/1-template sleep 60 &
  template=$!
  sleep 0.2
  expect_eq "processes of slot 1" "$one" "$(pendravine_prefix_processes "$pool/1" | tr '\n' ' ' | sed 's/ $//')"
  pendravine_stop_slot "$pool/1"
  kill -0 "$ten" 2>/dev/null || fail "ending slot 1 ended slot 10's program"
  kill -0 "$template" 2>/dev/null || fail "ending slot 1 ended another prefix's program"
  sleep 0.2
  kill -0 "$one" 2>/dev/null && fail "ending slot 1 left its program"
  kill "$one" "$ten" "$template" 2>/dev/null
  wait 2>/dev/null
}

# A prefix's server is the one in the server folder the prefix names: the
# server of a removed prefix whose inode number a new one took has a folder
# of the same name under another parent, and is not the new prefix's.
# Sleeping stand-ins named like a server, one in each folder.
server_by_its_folder() {
  load_env
  local prefix="$scratch/prefix" name mine other
  mkdir -p "$prefix"
  echo "wine-mine" >"$prefix/wineserver"
  name=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  mkdir -p "$scratch/wine-mine/$name" "$scratch/wine-other/$name"
  cp "$(command -v sleep)" "$scratch/wineserver-stand-in"
  (cd "$scratch/wine-mine/$name" && exec "$scratch/wineserver-stand-in" 600) &
  mine=$!
  (cd "$scratch/wine-other/$name" && exec "$scratch/wineserver-stand-in" 600) &
  other=$!
  sleep 0.2
  expect_eq "the prefix's server" "$mine" "$(pendravine_wineserver_pid "$prefix" | tr '\n' ' ' | sed 's/ $//')"
  pendravine_stop_slot "$prefix"
  kill -0 "$other" 2>/dev/null || fail "ending the prefix ended the server of another folder"
  kill "$mine" "$other" 2>/dev/null
  wait 2>/dev/null
}

# The CPU benchmark measures and stops only the applet it started: a decoy
# named like the applet, started while the benchmark runs, is neither
# measured nor ended, and the server's share is that of the prefix's own.
# The decoy sleeps, so that it costs the tests that run beside it nothing.
cpu_benchmark_decoy() {
  local prefix="$build/$PENDRAVINE_RUN_PREFIX" out="$scratch/bench.log" bench decoy seen= prefix_server=
  fresh_run_prefix
  PENDRAVINE_CPU_SECONDS=3 "$root/tools/bench.sh" cpu >"$out" 2>&1 &
  bench=$!
  # The decoy comes once the applet runs, so it is the newest of that name.
  for _ in $(seq 1200); do
    # Not a pipe into grep -q: with pipefail, a list that goes on past the
    # applet's line dies of SIGPIPE and the match counts as none.
    if grep -q 'bin/Pendravine[.]exe' <<<"$(prefix_processes "$prefix")"; then
      seen=1
      prefix_server=$(export WINEPREFIX=$prefix; load_env; pendravine_wineserver_pid)
      break
    fi
    kill -0 "$bench" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$seen" ] || fail "the benchmark's applet was never seen: $(cat "$out")"
  # Named like the applet in its command line and in /proc's process name,
  # and asleep: a benchmark that measured it would report 0 %.
  mkdir -p "$scratch/bin"
  ln -s "$(command -v sleep)" "$scratch/bin/Pendravine.exe"
  "$scratch/bin/Pendravine.exe" 600 &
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
  awk -v a="$applet" 'BEGIN { exit !(a > 0) }' || fail "the applet's share $applet % is the sleeping decoy's"
  # The server of the benchmark's own prefix, found while the applet ran (its
  # share over 3 s may round to nothing: it can use less than a clock tick).
  local measured
  measured=$(sed -n "s/.*the wineserver's pid \([0-9]*\).*/\1/p" "$out")
  [ -n "$prefix_server" ] && [ "$measured" = "$prefix_server" ] ||
    fail "the benchmark measured the wineserver '$measured', not its prefix's '$prefix_server'"
}

# Ctrl-C on run.sh (SIGINT to its process group, as a terminal sends it):
# the script says it was interrupted and exits non-zero, nothing of the
# demonstration stays in the prefix, and no process of the run stays. With
# the suite's display the applet outlives the SIGINT (a Wine program with a
# window ignores it); with a display of the run's own, one that the SIGINT
# ended would end the applet normally under the script. A table, one row a
# test: interrupted_run Demo|Preview SuiteDisplay|OwnDisplay.
interrupted_run() {
  local prefix="$build/$PENDRAVINE_RUN_PREFIX" row flags display out run rc seen left
  local standin="$prefix/drive_c/windows/system32/nvapi64.dll"
  case "$1" in
    Demo) row=--demo ;;
    Preview) row=--preview ;;
    *) echo "unknown row: $1" >&2; exit 2 ;;
  esac
  case "$2" in
    SuiteDisplay) row="$row:suite's" ;;
    OwnDisplay) row="$row:own" ;;
    *) echo "unknown row: $2" >&2; exit 2 ;;
  esac
  fresh_run_prefix
  for row in "$row"; do
    flags=${row%%:*}
    display=(env)
    [ "${row#*:}" = "suite's" ] || display=(env -u DISPLAY -u PENDRAVINE_DISPLAY_IS_XVFB)
    out="$scratch/run${flags}-${row#*:}.log"
    seen=
    # A session of its own, as a terminal's foreground job has, and Ctrl-C
    # not ignored, as a job started with & has it here.
    "${display[@]}" perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die' setsid "$root/tools/run.sh" $flags >"$out" 2>&1 &
    run=$!
    for _ in $(seq 1200); do
      if [ "$flags" = --demo ] && [ -f "$standin" ]; then seen=1; break; fi
      if [ "$flags" = --preview ] && prefix_processes "$prefix" | grep 'bin/Pendravine[.]exe' >/dev/null; then seen=1; break; fi
      kill -0 "$run" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$seen" ] || fail "run.sh $flags (${row#*:} display): the applet never came up: $(cat "$out")"
    sleep 2
    kill -INT -- "-$run"
    if ! ends_within 60 "$run"; then
      fail "run.sh $flags (${row#*:} display) still ran 60 s after Ctrl-C: $(cat "$out")"
      continue
    fi
    wait "$run"
    rc=$?
    [ "$rc" -ne 0 ] || fail "run.sh $flags (${row#*:} display): the interrupted run exited with 0"
    grep -q 'Interrupted (SIGINT)' "$out" || fail "run.sh $flags (${row#*:} display): no word of the interruption: $(cat "$out")"
    ! grep -q 'exited with code' "$out" ||
      fail "run.sh $flags (${row#*:} display): an interrupted run reports an exit code: $(grep 'exited with code' "$out")"
    [ ! -f "$standin" ] || fail "run.sh $flags: the GPU stand-in stayed in the system folder"
    ! grep -qF 'demo@pendravine.invalid' "$prefix/user.reg" || fail "run.sh $flags: the demonstration's mail account stayed in the registry"
    left=$(prefix_processes "$prefix"; session_processes "$run")
    [ -z "$left" ] || { fail "run.sh $flags (${row#*:} display): processes of the run stayed: $left"; kill -9 $(cut -d' ' -f1 <<<"$left") 2>/dev/null; }
  done
}

# run.sh ended by a closed terminal (SIGHUP to its process group) at each
# stage of its set-up: during the build, while Wine makes its prefix, while
# the sound server starts, and in the first second of the emulator's window.
# It says so and ends within seconds, leaving no process of its session or
# its prefix, no lock of the prefix held and none of its folders. A display
# of the test's own, given to it, shows when the window is up; a cmake of
# the test's own holds the build, and a sound server of its own (never
# answering) its start. A table, one row a test:
#   interrupted_run_set_up Build|PrefixCreation|SoundStart|FirstSecond
interrupted_run_set_up() {
  local stage=$1 prefix="$build/$PENDRAVINE_RUN_PREFIX" out="$scratch/run.log" run rc i reached= left
  local runs="$build/.pendravine-runs"
  mkdir -p "$scratch/wrap"
  case "$stage" in
    PrefixCreation)
      (load_env; export WINEPREFIX=$prefix; kill -9 $(pendravine_wineserver_pid) $(pendravine_prefix_processes "$prefix") 2>/dev/null)
      rm -rf "$prefix"
      ;;
    Build | SoundStart | FirstSecond) fresh_run_prefix ;;
    *) echo "unknown row: $stage" >&2; exit 2 ;;
  esac
  if [ "$stage" = Build ]; then
    printf '#!/bin/sh\ntouch %q\nexec sleep 60\n' "$scratch/building" >"$scratch/wrap/cmake"
  fi
  if [ "$stage" = SoundStart ]; then
    # A PipeWire that never listens, and its clients.
    printf '#!/bin/sh\ntouch %q\nexec sleep 60\n' "$scratch/sound-starting" >"$scratch/wrap/pipewire"
    printf '#!/bin/sh\nexec sleep 60\n' >"$scratch/wrap/pipewire-pulse"
  fi
  chmod +x "$scratch/wrap/"* 2>/dev/null
  # A display of the test's own.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" </dev/null >/dev/null 2>&1 &
  # Not local: the exit trap ends it after this function has returned.
  test_xvfb=$!
  for i in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || { fail "Xvfb did not start"; return; }
  local display=":$(head -n1 "$scratch/display")"
  trap 'kill "$test_xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
  # A session of its own, as a terminal's job has, with SIGHUP's default
  # action, as a terminal leaves it.
  PATH="$scratch/wrap:$PATH" DISPLAY=$display PENDRAVINE_DISPLAY_IS_XVFB=1 \
    perl -e '$SIG{HUP} = $SIG{INT} = "DEFAULT"; exec @ARGV or die' setsid "$root/tools/run.sh" >"$out" 2>&1 &
  run=$!
  for i in $(seq 1200); do
    case "$stage" in
      Build) [ ! -e "$scratch/building" ] || reached=1 ;;
      PrefixCreation) ! grep -q 'Creating the Wine prefix' "$out" || { sleep 1; reached=1; } ;;
      SoundStart) [ ! -e "$scratch/sound-starting" ] || reached=1 ;;
      FirstSecond) ! grep -q '"LCD emulator' <<<"$(DISPLAY=$display xwininfo -root -tree 2>/dev/null)" || reached=1 ;;
    esac
    [ -z "$reached" ] || break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$reached" ] || fail "run.sh never reached its stage ($stage): $(cat "$out")"
  local record
  record=$(grep -ls "^$run " "$runs"/* 2>/dev/null; ls "$runs/$run-"* 2>/dev/null)
  cat $record >"$scratch/record" 2>/dev/null
  kill -HUP -- "-$run"
  if ! ends_within 15 "$run"; then
    fail "run.sh ($stage) still ran 15 s after SIGHUP: $(cat "$out"); its processes: $(session_processes "$run")"
  else
    wait "$run"
    rc=$?
    [ "$rc" -eq 129 ] || fail "run.sh ($stage): exit status $rc after SIGHUP, not 129: $(cat "$out")"
    grep -q 'Interrupted (SIGHUP)' "$out" || fail "run.sh ($stage): no word of the interruption: $(cat "$out")"
  fi
  for i in $(seq 50); do
    left=$(session_processes "$run"; prefix_processes "$prefix")
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ -z "$left" ] || { fail "run.sh ($stage): processes of the run stayed: $left"; kill -9 $(cut -d' ' -f1 <<<"$left") 2>/dev/null; }
  [ ! -e "$prefix.gate" ] || flock -n "$prefix.gate" true || fail "run.sh ($stage) left the prefix's gate locked"
  [ ! -e "$prefix.users" ] || flock -n -x "$prefix.users" true || fail "run.sh ($stage) left its lease of the prefix"
  local folder
  for folder in $(sed -n 's/^folder //p' "$scratch/record"); do
    [ ! -e "$folder" ] || fail "run.sh ($stage) left its folder $folder"
  done
  [ ! -e "$runs/$run-"* ] 2>/dev/null || fail "run.sh ($stage) left its record"
  [ "$stage" != PrefixCreation ] || rm -rf "$prefix"
}

# The benchmarks, like run.sh, hand the applet none of the emulator's
# settings that the caller's environment has (a dropping connection, a
# refusing LCD): a "wine" of the test's own notes what each benchmark
# program would get and runs nothing.
bench_environment() {
  local real_wine notes="$scratch/notes" bench
  fresh_run_prefix
  real_wine=$(command -v wine)
  mkdir -p "$scratch/wrap"
  {
    echo '#!/bin/bash'
    echo 'case "$1" in'
    echo "  *_bench.exe) { echo \"== \${1##*/}\"; env | grep '^LCDEMU_' | sort; } >>'$notes'; exit 0 ;;"
    echo 'esac'
    echo "exec '$real_wine' \"\$@\""
  } >"$scratch/wrap/wine"
  chmod +x "$scratch/wrap/wine"
  PATH="$scratch/wrap:$PATH" LCDEMU_LOSE_AFTER=3 LCDEMU_LOSE_MS=60000 LCDEMU_REFUSE_TRIES=2 LCDEMU_REFUSE_MS=5000 \
    LCDEMU_BUTTONS=ok LCDEMU_CAPTURE_DIR=/nowhere "$root/tools/bench.sh" frame page soak retry >"$scratch/bench.log" 2>&1 ||
    fail "bench.sh failed: $(cat "$scratch/bench.log")"
  for bench in frame page soak retry; do
    grep -q "== ${bench}_bench.exe" "$notes" 2>/dev/null || fail "bench.sh did not start ${bench}_bench.exe: $(cat "$scratch/bench.log")"
  done
  local inherited
  inherited=$(grep -E '^LCDEMU_(LOSE|REFUSE|BUTTONS|CAPTURE)' "$notes" | sort -u | tr '\n' ' ')
  [ -z "$inherited" ] || fail "the benchmarks got the caller's $inherited"
}

# A script interrupted while it joins the prefix (here while the prefix's
# server, asked to end, does not answer) cleans up and ends; it does not wait
# in its clean-up for the lock it holds itself.
interrupted_set_up() {
  load_env
  own_prefix
  local real_server script rc
  real_server=$(command -v wineserver)
  wineserver -p </dev/null >/dev/null 2>&1 || { fail "no Wine server for the test's prefix"; return; }
  # A server left in the prefix, which does not answer "-k".
  mkdir -p "$scratch/wrap"
  printf '#!/bin/bash\ncase "$1" in -k*) exec sleep 600 ;; esac\nexec %q "$@"\n' "$real_server" >"$scratch/wrap/wineserver"
  chmod +x "$scratch/wrap/wineserver"
  {
    echo "source '$root/tools/env.sh'"
    echo 'trap pendravine_cleanup EXIT'
    echo "trap 'pendravine_interrupted TERM' TERM"
    echo 'pendravine_server_wait=3'
    echo 'pendravine_begin_wine_session'
    echo 'sleep 600'
  } >"$scratch/script"
  # As "timeout" ends a command: SIGTERM to its process group.
  PATH="$scratch/wrap:$PATH" setsid bash "$scratch/script" >"$scratch/script.log" 2>&1 &
  script=$!
  sleep 1
  kill -TERM -- "-$script"
  ends_within 40 "$script" || { fail "the interrupted script still ran 40 s later: $(cat "$scratch/script.log")"; return; }
  wait "$script"
  rc=$?
  [ "$rc" -ne 0 ] || fail "the interrupted script exited with 0"
  flock -n "$WINEPREFIX.gate" true || fail "the interrupted script left the gate locked"
  pendravine_prefix_unused || fail "the interrupted script left its lease"
  [ -z "$(pendravine_wineserver_pid)" ] || fail "the interrupted script left the prefix's server"
  local left
  left=$(session_processes "$script")
  [ -z "$left" ] || fail "the interrupted script left: $left"
}

# The set-up's prefix keeper ends at once, before the desktop, at its first
# start: the set-up starts it once more and goes on, the prefix's log
# telling of the first; at both, the set-up fails saying so.
#   set_up_keeper_fails First|Always
set_up_keeper_fails() {
  local row=$1 prefix="$build/$PENDRAVINE_RUN_PREFIX" fails script rc left
  case "$row" in
    First) fails=1 ;;
    Always) fails=2 ;;
    *) echo "unknown row: $row" >&2; exit 2 ;;
  esac
  fresh_run_prefix
  failing_keeper_wine "$scratch/wrap" "$fails"
  {
    echo "source '$root/tools/env.sh'"
    echo 'trap pendravine_cleanup EXIT'
    echo "pendravine_prefix_name=$PENDRAVINE_RUN_PREFIX"
    echo 'pendravine_prepare_wine'
    echo 'echo "desktop: $(cat "$PENDRAVINE_KEEPALIVE_DIR/desktop")"'
  } >"$scratch/script"
  PATH="$scratch/wrap:$PATH" setsid bash "$scratch/script" >"$scratch/script.log" 2>&1 &
  script=$!
  ends_within 120 "$script" || { fail "the set-up still ran 120 s later: $(cat "$scratch/script.log")"; return; }
  wait "$script"
  rc=$?
  grep -q "ended before the prefix's desktop came up" "$prefix.log" || fail "the prefix's log does not tell the keeper's end: $(cat "$prefix.log")"
  if [ "$row" = First ]; then
    [ "$rc" -eq 0 ] || fail "the set-up failed ($rc): $(cat "$scratch/script.log")"
    grep -q 'keeper of .* once more' "$scratch/script.log" || fail "no word of the second start: $(cat "$scratch/script.log")"
    grep -q '^desktop: ready' "$scratch/script.log" || fail "the desktop did not come up: $(cat "$scratch/script.log")"
  else
    [ "$rc" -ne 0 ] || fail "the set-up went on without a desktop: $(cat "$scratch/script.log")"
    grep -qF "did not bring its desktop up twice (see $prefix.log)" "$scratch/script.log" ||
      fail "the failure does not name the prefix's log: $(cat "$scratch/script.log")"
  fi
  for _ in $(seq 50); do
    left=$(session_processes "$script"; prefix_processes "$prefix")
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ -z "$left" ] || { fail "the set-up left: $left"; kill -9 $(cut -d' ' -f1 <<<"$left") 2>/dev/null; }
}

# A script killed outright (kill -9) leaves its persistent server: the next
# script of the prefix ends it, starts its own and stops that at its end.
killed_script() {
  load_env
  own_prefix
  local first second old new
  setsid bash -c 'source "$1/tools/env.sh"; pendravine_begin_wine_session; sleep 600' - "$root" >"$scratch/first.log" 2>&1 &
  first=$!
  for _ in $(seq 300); do
    old=$(pendravine_wineserver_pid)
    [ -z "$old" ] || break
    sleep 0.1
  done
  [ -n "$old" ] || { fail "the first script started no Wine server: $(cat "$scratch/first.log")"; return; }
  kill -9 $(session_processes "$first" | cut -d' ' -f1)
  wait "$first" 2>/dev/null
  for _ in $(seq 50); do pendravine_prefix_unused && break; sleep 0.1; done
  pendravine_prefix_unused || fail "the killed script's lease stayed"
  {
    echo "source '$root/tools/env.sh'"
    echo 'trap pendravine_cleanup EXIT'
    echo 'pendravine_begin_wine_session'
    echo "pendravine_wineserver_pid >'$scratch/server'"
  } >"$scratch/script"
  setsid bash "$scratch/script" >"$scratch/second.log" 2>&1 &
  second=$!
  ends_within 60 "$second" || { fail "the next script still waited 60 s later: $(cat "$scratch/second.log")"; return; }
  wait "$second" || fail "the next script failed: $(cat "$scratch/second.log")"
  new=$(cat "$scratch/server" 2>/dev/null)
  [ -n "$new" ] || fail "the next script had no Wine server"
  [ "$new" != "$old" ] || fail "the next script used the killed one's server $old"
  ! kill -0 "$old" 2>/dev/null || fail "the killed script's server $old still runs"
  [ -z "$(pendravine_wineserver_pid)" ] || fail "the next script left the prefix's server running"
}

# A sound server that takes connections and never answers (as a private
# PipeWire did, each pactl waiting about 20 s): the set-up gives up at its
# deadline, says so, and leaves nothing of it running.
sound_server_deadline() {
  mkdir -p "$scratch/wrap"
  # Listens where PULSE_SERVER says, holds each connection, answers nothing.
  {
    echo '#!/usr/bin/perl'
    echo 'use IO::Socket::UNIX;'
    echo 'my $path = $ENV{PULSE_SERVER} =~ s/^unix://r;'
    echo 'my $server = IO::Socket::UNIX->new(Local => $path, Listen => 5) or die "$path: $!";'
    echo 'my @held;'
    echo 'while (my $client = $server->accept) { push @held, $client }'
  } >"$scratch/wrap/pulseaudio"
  chmod +x "$scratch/wrap/pulseaudio"
  {
    echo "source '$root/tools/env.sh'"
    echo 'set +e'
    echo 'pendravine_sound_facts() { echo "no yes"; }'
    echo 'pendravine_sound_wait=3'
    echo 'pendravine_start_sound'
    echo 'echo "status $?"'
    echo 'pendravine_forget_run'
  } >"$scratch/script"
  local script
  PATH="$scratch/wrap:$PATH" setsid bash "$scratch/script" >"$scratch/sound.log" 2>&1 &
  script=$!
  ends_within 30 "$script" || { fail "the set-up still waited for the sound server 30 s later"; return; }
  wait "$script"
  grep -q '^status [1-9]' "$scratch/sound.log" || fail "a sound server that never answered was taken: $(cat "$scratch/sound.log")"
  grep -q 'did not answer within 3 s' "$scratch/sound.log" || fail "no word of the deadline: $(cat "$scratch/sound.log")"
  local left
  left=$(session_processes "$script")
  [ -z "$left" ] || fail "the set-up left: $left"
}

# A private PipeWire whose daemon is slow to listen: its session manager and
# pulse server, which give up at once on a socket that is not there yet (a
# WirePlumber that did so left the server with no session manager, and the
# set-up took it), start once the daemon listens, and the set-up's server
# runs whole.
pipewire_clients_wait() {
  mkdir -p "$scratch/wrap"
  {
    echo '#!/usr/bin/perl'
    echo 'use IO::Socket::UNIX;'
    echo 'sleep 1;'
    echo 'my $server = IO::Socket::UNIX->new(Local => "$ENV{PIPEWIRE_RUNTIME_DIR}/pipewire-0", Listen => 5) or die $!;'
    echo 'my @held;'
    echo 'while (my $client = $server->accept) { push @held, $client }'
  } >"$scratch/wrap/pipewire"
  local client
  for client in wireplumber pipewire-pulse; do
    printf '#!/bin/sh\n[ -S "$PIPEWIRE_RUNTIME_DIR/pipewire-0" ] || { echo "%s: Failed to connect to PipeWire"; exit 1; }\nexec sleep 600\n' \
      "$client" >"$scratch/wrap/$client"
  done
  printf '#!/bin/sh\nexit 0\n' >"$scratch/wrap/pactl"
  chmod +x "$scratch/wrap/"*
  {
    echo "source '$root/tools/env.sh'"
    echo 'set +e'
    echo 'pendravine_start_sound'
    echo 'echo "status $?"'
    echo 'sleep 1'
    echo 'for pid in "${PENDRAVINE_SOUND_PIDS[@]}"; do kill -0 "$pid" 2>/dev/null || echo "gone: $pid"; done'
    echo 'cat "$PENDRAVINE_SOUND_DIR/log"'
    echo 'pendravine_stop_sound'
    echo 'pendravine_forget_run'
  } >"$scratch/script"
  local script
  PATH="$scratch/wrap:$PATH" setsid bash "$scratch/script" >"$scratch/sound.log" 2>&1 &
  script=$!
  ends_within 30 "$script" || { fail "the set-up still waited for the sound server 30 s later"; return; }
  wait "$script"
  grep -q '^status 0' "$scratch/sound.log" || fail "the slow server was not taken: $(cat "$scratch/sound.log")"
  ! grep -q -e '^gone:' -e 'Failed to connect' "$scratch/sound.log" ||
    fail "a client of the server started before it listened and ended: $(cat "$scratch/sound.log")"
  local left
  left=$(session_processes "$script")
  [ -z "$left" ] || fail "the set-up left: $left"
}

# A build folder for tools/test.sh runs of a test's own ($scratch/build):
# the suite's programs, prefixes copied from the pool's template, no build
# (a cmake of the test's own) and a ctest of the test's own (its lines on
# standard input), which runs in $scratch/wrap. Sets run_env, the command
# that runs test.sh there, with a display and sound server of its own and a
# pool of two slots.
fake_test_build() {
  local b="$scratch/build" template
  template=$(load_env; pendravine_template_dir)
  [ -f "$template/.pendravine-template" ] || { fail "no template prefix in $template (run inside tools/test.sh)"; return 1; }
  mkdir -p "$b/wineprefix-pool" "$scratch/wrap"
  ln -s "$build/bin" "$b/bin"
  [ ! -d "$build/sound-server" ] || ln -s "$build/sound-server" "$b/sound-server"
  touch "$b/CMakeCache.txt"
  (
    load_env
    pendravine_copy_prefix "$template" "$b/wineprefix"
    # The runs have a private Xvfb.
    pendravine_copy_prefix "$template" "$b/wineprefix-pool/template-xvfb"
    cp "$template/.pendravine-template" "$b/wineprefix-pool/template-xvfb/"
  ) || { fail "could not copy the template"; return 1; }
  printf '#!/bin/sh\nexit 0\n' >"$scratch/wrap/cmake"
  { echo '#!/bin/bash'; cat; } >"$scratch/wrap/ctest"
  chmod +x "$scratch/wrap/cmake" "$scratch/wrap/ctest"
  run_env=(env -u DISPLAY -u PENDRAVINE_DISPLAY_IS_XVFB -u PENDRAVINE_POOL -u PENDRAVINE_POOL_OWNER -u WINEPREFIX
    PATH="$scratch/wrap:$PATH" PENDRAVINE_BUILD="$b" PENDRAVINE_POOL_SIZE=2 PENDRAVINE_POOL_WAIT=60)
}

# run_test_sh LOG SECONDS [VAR=VALUE...]: tools/test.sh in the test's build
# folder (run_env), in a session of its own, awaited at most SECONDS; sets
# run (its pid) and rc (its exit status, empty when it still ran then and
# was killed).
run_test_sh() {
  local log=$1 seconds=$2
  shift 2
  "${run_env[@]}" "$@" setsid "$root/tools/test.sh" >"$log" 2>&1 &
  run=$!
  rc=
  ends_within "$seconds" "$run" || return 0
  wait "$run"
  rc=$?
}

# tools/test.sh killed outright (kill -9 of its shell, as the out-of-memory
# killer or a cancelled job does it) during its set-up, while it starts the
# pool, or while its tests run; then tools/test.sh again. The second run
# neither waits for the first one's locks nor finds its programs in its
# slots; it passes and ends what the first left (its display, sound server,
# Wine servers, test runner and launchers), so that nothing of either run
# stays: no process of their sessions, none in their prefixes, none naming
# their build folder. Both runs are in a build folder of the test's own
# (fake_test_build), whose ctest runs a program in each slot through the
# launcher and, in the first run, keeps it running.
killed_test_run() {
  local stage=$1 b="$scratch/build" run_env
  local first second rc log1="$scratch/first.log" log2="$scratch/second.log" i left
  fake_test_build <<EOF2 || return
for id in 0 1; do
  export CTEST_RESOURCE_GROUP_COUNT=1 CTEST_RESOURCE_GROUP_0_PREFIX=id:\$id,slots:1
  if [ "\$KILLED_RUN_HOLD" = 1 ]; then
    '$root/tools/pool-run.sh' '$build/bin/PrefixKeeper.exe' < <(exec sleep 600) >/dev/null 2>&1 &
  else
    '$root/tools/pool-run.sh' cmd.exe /c exit </dev/null || exit 1
  fi
done
[ "\$KILLED_RUN_HOLD" != 1 ] || { sleep 2; touch '$scratch/tests-running'; wait; }
EOF2
  "${run_env[@]}" KILLED_RUN_HOLD=1 setsid "$root/tools/test.sh" >"$log1" 2>&1 &
  first=$!
  # The stage, by what the run has recorded or what its tests do.
  local reached=
  for i in $(seq 900); do
    case "$stage" in
      SetUp) grep -qs 'prefix keeper' "$b"/.pendravine-runs/* && reached=1 ;;
      PoolStart) grep -qs 'starting ' "$b"/.pendravine-runs/* && reached=1 ;;
      MidSuite) [ ! -e "$scratch/tests-running" ] || reached=1 ;;
    esac
    [ -z "$reached" ] || break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$reached" ] || fail "the first run never reached its stage ($stage): $(cat "$log1")"
  kill -9 "$first"
  wait "$first" 2>/dev/null
  cat "$b"/.pendravine-runs/* >"$scratch/first-record" 2>/dev/null
  # The pool's lock goes with the run that held it, by itself.
  if [ "$stage" != SetUp ]; then
    for i in $(seq 50); do flock -n "$b/wineprefix-pool/.lock" true && break; sleep 0.1; done
    flock -n "$b/wineprefix-pool/.lock" true || fail "the killed run's lock of the pool stayed"
  fi
  local run
  run_test_sh "$log2" 150
  second=$run
  case "$rc" in
    '') fail "the second run still ran 150 s after the first was killed: $(cat "$log2")" ;;
    0) ;;
    *) fail "the second run failed ($rc): $(cat "$log2")" ;;
  esac
  # What is left: give a killed program a moment to be gone.
  for i in $(seq 50); do
    left=$(session_processes "$first"; session_processes "$second"; build_processes "$b")
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ -z "$left" ] || fail "processes of the runs stayed: $left
$(for pid in $(cut -d' ' -f1 <<<"$left"); do tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep '^WINEPREFIX='; done | sort | uniq -c)
the second run's output: $(cat "$log2")"
  local prefix
  for prefix in "$b/wineprefix" "$b"/wineprefix-pool/[0-9]*; do
    [ -z "$(export WINEPREFIX=$prefix; load_env; pendravine_wineserver_pid)" ] || fail "a Wine server of $prefix stayed"
  done
  [ -z "$(ls -A "$b/.pendravine-runs" 2>/dev/null)" ] || fail "records of the runs (first $first, second $second) stayed: $(head "$b"/.pendravine-runs/*); the first: $(cat "$scratch/first-record")"
  local folder
  for folder in $(sed -n 's/^folder //p' "$scratch/first-record"); do
    [ ! -e "$folder" ] || fail "the first run's folder $folder stayed"
  done
  # Whatever is left is ended here, by session and by prefix, so that the
  # next test finds nothing of these runs even when this one failed.
  kill -9 $(cut -d' ' -f1 <<<"$left") 2>/dev/null
  for prefix in "$b/wineprefix" "$b"/wineprefix-pool/[0-9]*; do
    kill -9 $(export WINEPREFIX=$prefix; load_env; pendravine_wineserver_pid; pendravine_prefix_processes "$prefix") 2>/dev/null
  done
}

# A killed run's record and a slot's display file name processes whose pids
# others have taken since (another start time, as after a run killed
# outright or a reboot): a sleeping program and an Xvfb. The next
# tools/test.sh ends what is still the process written down, and leaves
# those.
taken_pids_survive() {
  local b="$scratch/build" run_env log="$scratch/run.log" run rc ended taken xvfb start
  fake_test_build <<<'exit 0' || return
  # The record's writer is gone: this shell with a start time it never had.
  local record="$b/.pendravine-runs/$$-1"
  mkdir -p "$b/.pendravine-runs" "$b/wineprefix-pool/0"
  sleep 600 &
  ended=$!
  sleep 600 &
  taken=$!
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$scratch/display" </dev/null >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || { fail "Xvfb did not start"; kill "$ended" "$taken" "$xvfb"; return; }
  start_time_of() { load_env; pendravine_start_time "$1"; }
  {
    echo "$ended $(start_time_of "$ended") sleep"
    echo "$taken $(($(start_time_of "$taken") - 1)) sleep"
    echo "$xvfb $(($(start_time_of "$xvfb") - 1)) Xvfb of a slot"
    echo "pool $b/wineprefix-pool"
  } >"$record"
  echo "$xvfb $(($(start_time_of "$xvfb") - 1))" >"$b/wineprefix-pool/0/.pendravine-xvfb"
  run_test_sh "$log" 150
  case "$rc" in
    '') fail "tools/test.sh still ran 150 s later: $(cat "$log")" ;;
    0) ;;
    *) fail "tools/test.sh failed ($rc): $(cat "$log")" ;;
  esac
  for _ in $(seq 50); do ! kill -0 "$ended" 2>/dev/null && break; sleep 0.1; done
  ! kill -0 "$ended" 2>/dev/null || fail "the program the record names with its start time still runs"
  kill -0 "$taken" 2>/dev/null || fail "a program that took a recorded pid was ended: $(cat "$log")"
  kill -0 "$xvfb" 2>/dev/null || fail "an Xvfb that took a recorded pid (in the record and a slot's file) was ended"
  [ ! -e "$record" ] || fail "the killed run's record stayed"
  kill "$ended" "$taken" "$xvfb" 2>/dev/null
  wait "$ended" "$taken" "$xvfb" 2>/dev/null
}

# A second tools/test.sh of the clone waits for the pool another one holds
# only as long as PENDRAVINE_POOL_WAIT says, then gives up saying so, and
# leaves nothing running.
pool_wait() {
  local b="$scratch/build" run_env log="$scratch/run.log" run rc holder left
  fake_test_build <<<'exit 0' || return
  # A process of the test's own holds the pool, as another run's lock does.
  (exec {lock}>>"$b/wineprefix-pool/.lock"; flock -x "$lock" && touch "$scratch/held" && exec sleep 600) &
  holder=$!
  for _ in $(seq 50); do [ -e "$scratch/held" ] && break; sleep 0.1; done
  [ -e "$scratch/held" ] || { fail "could not lock the pool"; kill "$holder"; return; }
  run_test_sh "$log" 60 PENDRAVINE_POOL_WAIT=2
  case "$rc" in
    '') fail "tools/test.sh still waited for the pool 60 s later: $(cat "$log")" ;;
    0) fail "tools/test.sh passed without the pool: $(cat "$log")" ;;
    *) grep -q 'still held.* after 2 s; giving up' "$log" || fail "no word of the deadline: $(cat "$log")" ;;
  esac
  kill "$holder"
  wait "$holder" 2>/dev/null
  for _ in $(seq 50); do
    left=$(session_processes "$run"; build_processes "$b")
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ -z "$left" ] || { fail "the run that gave up left: $left"; kill -9 $(cut -d' ' -f1 <<<"$left") 2>/dev/null; }
}

# Processes whose command line or environment names a folder: "pid command".
build_processes() {
  local file pid
  for file in $(grep -lsF "$1" /proc/[0-9]*/cmdline /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%%/*}
    [ "$pid" != "$BASHPID" ] && [ "$pid" != "$$" ] && [ -e "/proc/$pid" ] || continue
    [[ "$(cat "/proc/$pid/stat" 2>/dev/null)" != *") Z "* ]] || continue
    echo "$pid $( (tr "\\0" " " <"/proc/$pid/cmdline") 2>/dev/null | cut -c1-80)"
  done | sort -u
}

case "${1:-}" in
  SoundServerChoice) sound_server_choice ;;
  InstallRemovesNothing) install_removes_nothing ;;
  NoSoundFilesInHome) no_sound_files_in_home ;;
  SharedPrefix) shared_prefix ;;
  SlotProcessesByWholePrefix) slot_processes_by_whole_prefix ;;
  ServerByItsFolder) server_by_its_folder ;;
  CpuBenchmarkDecoy) cpu_benchmark_decoy ;;
  InterruptedRun) interrupted_run "${2:-}" "${3:-}" ;;
  InterruptedRunSetUp) interrupted_run_set_up "${2:-}" ;;
  BenchEnvironment) bench_environment ;;
  InterruptedSetUp) interrupted_set_up ;;
  KilledScript) killed_script ;;
  SetUpKeeperFails) set_up_keeper_fails "${2:-}" ;;
  KilledTestRun) killed_test_run "${2:-}" ;;
  TakenPidsSurvive) taken_pids_survive ;;
  PoolWait) pool_wait ;;
  SoundServerDeadline) sound_server_deadline ;;
  PipeWireClientsWait) pipewire_clients_wait ;;
  *) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "passed"
