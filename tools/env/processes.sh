# Processes: what a script started, found and ended by the pids it started
# (never by name), with the programs those started; its record of them, by
# which the next script of the clone ends what a script killed outright
# left; and the processes of a prefix, by their environment. Sourced by
# tools/env.sh and tools/pool-run.sh.

# Programs this script started in the background (their Linux pids), ended
# at exit if still running.
pendravine_children=()

# What a script started that could outlive it when it is killed outright
# (kill -9, the out-of-memory killer): one file per script in this folder,
# named by the script's pid and start time, one "pid start-time what" line
# per program, "prefix PATH" / "pool PATH" for the prefixes it used and
# "folder PATH" for its folders outside the build folder. The
# next script of the clone ends what a dead script's file names, by those
# pids (a pid taken since by another program has another start time), and
# removes the file; a script that ends normally removes its own.
pendravine_runs_dir="$PENDRAVINE_BUILD/.pendravine-runs"

# A process's start time (clock ticks after boot), empty when it is gone.
pendravine_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=(${stat##*) })  # state ppid ... (field 3 on)
  echo "${stat[19]}"
}

# This script's file ($$ is the script's pid in its subshells too). Its
# start time is taken now: a subshell that outlives a killed script would
# find none.
pendravine_run_start=$(pendravine_start_time $$)

pendravine_run_record() {
  echo "$pendravine_runs_dir/$$-$pendravine_run_start"
}

# How the set-up writes down a process that another script may have to
# end: "PID START-TIME". A pid taken since by another process (after a
# killed run or a reboot) has another start time.
pendravine_pid_stamp() {
  echo "$1 $(pendravine_start_time "$1")"
}

# pendravine_same_process PID START-TIME: true while PID is the process
# that was written down so.
pendravine_same_process() {
  [ -n "$1" ] && [ -n "${2:-}" ] && [ "$(pendravine_start_time "$1")" = "$2" ]
}

# pendravine_end_recorded SAYING PID START-TIME [PID START-TIME]...: ends
# those of the processes written down that are still the same processes,
# with the programs they started, saying so after SAYING when it is not
# empty; any other process with one of those pids stays.
pendravine_end_recorded() {
  local saying=$1 same=()
  shift
  while [ $# -gt 0 ]; do
    ! pendravine_same_process "$1" "${2:-}" || same+=("$1")
    shift 2 || shift
  done
  [ ${#same[@]} -gt 0 ] || return 0
  [ -z "$saying" ] || echo "$saying: pids ${same[*]}" >&2
  pendravine_end_pids "${same[@]}"
}

# pendravine_record PID WHAT, or pendravine_record prefix|pool|folder PATH.
pendravine_record() {
  local record
  record=$(pendravine_run_record)
  mkdir -p "$pendravine_runs_dir"
  case "$1" in
    prefix | pool | folder) echo "$1 $2" >>"$record" ;;
    *) echo "$(pendravine_pid_stamp "$1") $2" >>"$record" ;;
  esac
}

pendravine_forget_run() {
  rm -f "$(pendravine_run_record)"
}

# Ends what scripts of this clone that were killed outright left: their
# programs (with the programs those started), the Wine servers of the
# prefixes they used when no other script uses them, and the pool's slots
# when no other test run holds the pool.
pendravine_end_left_runs() {
  local record name owner start pid when what pids=() prefixes=() pools=() folders=() dir
  for record in "$pendravine_runs_dir"/*-*; do
    [ -f "$record" ] || continue
    name=${record##*/}
    owner=${name%%-*} start=${name#*-}
    [ -z "$start" ] || ! pendravine_same_process "$owner" "$start" || continue
    # One script cleans up after it; another one that comes meanwhile goes on.
    exec {pendravine_record_fd}<"$record" || continue
    if ! flock -n "$pendravine_record_fd"; then exec {pendravine_record_fd}<&-; continue; fi
    pids=() prefixes=() pools=() folders=()
    while read -r pid when what; do
      case "$pid" in
        prefix) prefixes+=("$when") ;;
        pool) pools+=("$when") ;;
        folder) folders+=("$when") ;;
        *) pids+=("$pid" "$when") ;;
      esac
    done <"$record"
    pendravine_end_recorded "Ending what a killed script of this clone (pid $owner) left running" "${pids[@]}"
    for dir in "${pools[@]}"; do pendravine_end_left_pool "$dir"; done
    for dir in "${prefixes[@]}"; do (export WINEPREFIX=$dir; pendravine_end_left_prefix) || true; done
    for dir in "${folders[@]}"; do rm -rf "$dir"; done
    rm -f "$record"
    exec {pendravine_record_fd}<&-
  done
  return 0
}

# Closes every descriptor above standard error; for programs that outlive
# the script (a descriptor they hold, such as the end of a pipe another
# program waits on, would stay open with them).
pendravine_close_fds() {
  local fd
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    [ "$fd" -le 2 ] || eval "exec $fd>&-" 2>/dev/null || true
  done
}

# pendravine_await_gone SECONDS PID...: waits until the processes have
# ended, at most SECONDS; true when they have. The clean-up never uses the
# wait builtin: after a trapped signal bash at times loses track of a child
# it has already reaped, and "wait" for that child then blocks until every
# other child has ended (run.sh closed by SIGHUP in the first second of its
# window hung so, in wait4, until its private sound server was ended).
pendravine_await_gone() {
  local seconds=$1 pid left i
  shift
  for i in $(seq $((seconds * 10))); do
    left=
    for pid in "$@"; do ! pendravine_alive "$pid" || left=1; done
    [ -n "$left" ] || return 0
    sleep 0.1
  done
  return 1
}

# Ends programs this script started, by their pids, with the programs they
# started in turn (a Windows program's children are Linux children of it),
# and waits for them: five seconds, then they are killed.
pendravine_end_pids() {
  local pid all=()
  for pid in "$@"; do all+=("$pid" $(pendravine_descendants "$pid")); done
  [ ${#all[@]} -gt 0 ] || return 0
  kill "${all[@]}" 2>/dev/null || true
  pendravine_await_gone 5 "${all[@]}" && return 0
  kill -9 "${all[@]}" 2>/dev/null || true
  pendravine_await_gone 5 "${all[@]}" || true
}

# Linux pids of a process's children, grandchildren and so on.
pendravine_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    pendravine_descendants "$child"
  done
}

# True while a process runs. A dead process stays a zombie until its parent
# reaps it, which for a daemon such as a Wine server (whose parent is the
# machine's first process) may take seconds: "kill -0" counts it alive.
pendravine_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ "${stat:0:1}" != [ZX] ]]
}

# Linux pids of the processes whose environment names this prefix.
pendravine_prefix_processes() {
  local file pid
  for file in $(grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$BASHPID" ] || echo "$pid"
  done
  return 0
}

# Starts a program (the display, the sound server) in a process group of its
# own: a terminal's Ctrl-C then reaches the script and its Wine program, not
# the server under that program, and the script's trap stops them in order.
# "setsid" would fork where its caller leads a group, and $! would not be
# the program's pid.
pendravine_own_group=(perl -e 'setpgrp(0, 0); exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n"' --)
