# The tests' pool of prefixes: its lock, its template (one per display
# mode), its slots made from it, started, restarted and made afresh, and
# what a killed test run left of it. Sourced by tools/env.sh and
# tools/pool-run.sh.

# The tests' pool of prefixes. tools/test.sh runs every test program in a
# prefix of its own for as long as it runs: ctest hands each test one slot of
# the pool (RESOURCE_GROUPS prefix:1 over the resource file written here),
# and tools/pool-run.sh runs the program in that slot's prefix. One slot per
# core, made afresh each run from one template prefix: Wine's own programs
# and libraries in the Windows folder, which no test writes, are hard links
# into the template; the registry, the user's folders, the rest of the
# Windows folder and the libraries a stand-in may take the place of are
# copies. Each slot has its own persistent Wine server, its own background
# processes (held up by a PrefixKeeper) and, when the run has a private
# Xvfb, its own display, so that no window of one test takes the focus from
# another's. One test.sh of the clone holds the pool at a time.

pendravine_pool_dir="$PENDRAVINE_BUILD/wineprefix-pool"

# Slots of the pool: one per core this shell may use (nproc follows taskset).
pendravine_pool_size() {
  echo "${PENDRAVINE_POOL_SIZE:-$(nproc)}"
}

# One template per display mode (the settings differ under a private Xvfb):
# a run in the other mode does not make the template anew.
pendravine_template_dir() {
  if [ -n "${PENDRAVINE_DISPLAY_IS_XVFB:-}" ]; then
    echo "$pendravine_pool_dir/template-xvfb"
  else
    echo "$pendravine_pool_dir/template-desktop"
  fi
}

# What the template is made of (for its mode); a change makes it anew.
pendravine_template_stamp() {
  { wine --version 2>/dev/null; declare -f pendravine_init_prefix pendravine_make_template; pendravine_prefix_settings; } |
    md5sum | cut -d' ' -f1
}

# The template prefix, made with its own server and no other user; its
# registry files are complete once that server has ended.
pendravine_make_template() {
  local dir=$1 stamp
  stamp=$(pendravine_template_stamp)
  [ "$(cat "$dir/.pendravine-template" 2>/dev/null)" != "$stamp" ] || return 0
  echo "Creating the tests' template prefix in $dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  (
    export WINEPREFIX=$dir
    wineserver -p </dev/null >/dev/null 2>&1
    pendravine_init_prefix
    pendravine_apply_prefix_settings
    # Wine links the user's folders (Documents, Desktop, ...) to the home
    # folder, which every prefix would then share: each slot gets its own.
    find "$dir/drive_c/users" -type l | while IFS= read -r link; do
      rm -f "$link"
      mkdir -p "$link"
    done
    wineserver -k </dev/null >/dev/null 2>&1 || true
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1 || true
  )
  [ -z "$(WINEPREFIX=$dir pendravine_wineserver_pid)" ] || { echo "The Wine server of $dir did not end" >&2; return 1; }
  grep -q 'ShowCrashDialog' "$dir/user.reg" || { echo "The template prefix $dir did not get its settings" >&2; return 1; }
  echo "$stamp" >"$dir/.pendravine-template"
}

# pendravine_copy_prefix TEMPLATE SLOT: a slot as the template is, sharing
# its Windows folder's programs and libraries.
pendravine_copy_prefix() {
  local from=$1 to=$2 file
  rm -rf "$to"
  mkdir -p "$to"
  cp -a --link "$from/drive_c" "$to/"
  # Copies instead of links for whatever Wine or a test may write in place.
  (cd "$from" && find drive_c -type f) | while IFS= read -r file; do
    case "$file" in
      # Libraries a stand-in of ours may take the place of (the controller
      # library; the disk and network counters of the demonstration): a copy
      # written over in place must not write into the template.
      drive_c/windows/system32/xinput* | drive_c/windows/system32/pdh.dll | drive_c/windows/system32/iphlpapi.dll | \
        drive_c/windows/system32/nvapi* | drive_c/windows/system32/atiadl*) ;;
      drive_c/windows/*.dll | drive_c/windows/*.exe | drive_c/windows/*.sys | drive_c/windows/*.drv | \
        drive_c/windows/*.nls | drive_c/windows/*.ocx | drive_c/windows/*.cpl | drive_c/windows/*.acm | \
        drive_c/windows/*.tlb | drive_c/windows/*.ax | drive_c/windows/*.ds | drive_c/windows/*.com | \
        drive_c/windows/*.msstyles) continue ;;
    esac
    cp -a --remove-destination "$from/$file" "$to/$file"
  done
  cp -a "$from/dosdevices" "$from/system.reg" "$from/user.reg" "$from/userdef.reg" "$from/.update-timestamp" \
    "$from/.pendravine-ready" "$to/"
}

# pendravine_stop_slot SLOT [keep-display]: ends a slot's server and every
# program of it (a slot is only ever this clone's), and its display unless
# told; waits until they are gone.
pendravine_stop_slot() {
  local slot=$1 server pid
  server=$(pendravine_wineserver_pid "$slot")
  if [ -n "$server" ]; then
    WINEPREFIX=$slot timeout 10 wineserver -k </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 50); do pendravine_alive $server || break; sleep 0.1; done
  fi
  # A program whose server is gone never ends by itself.
  for pid in $server $(pendravine_prefix_processes "$slot"); do kill -9 "$pid" 2>/dev/null || true; done
  rm -f "$slot/.pendravine-server"
  [ "${2:-}" != keep-display ] || return 0
  # Written down with its start time: after a run killed outright or a
  # reboot another program may have the pid.
  local start=
  pid=
  read -r pid start _ 2>/dev/null <"$slot/.pendravine-xvfb" || true
  pendravine_end_recorded "" "$pid" "$start"
  rm -f "$slot/.pendravine-xvfb" "$slot/.pendravine-server"
}

# pendravine_remake_slot SLOT TEMPLATE: the slot made afresh from the
# template, with its display, and started. A start that fails is tried once
# more on a slot made afresh again; only a second failure fails, naming the
# slot's log.
pendravine_remake_slot() {
  local slot=$1 template=$2 display xvfb try log
  log=$(pendravine_slot_log "$slot")
  [ -f "$template/.pendravine-template" ] || { echo "No template prefix $template to make $slot from" >&2; return 1; }
  for try in 1 2; do
    pendravine_stop_slot "$slot" keep-display
    display=$(cat "$slot/.pendravine-display" 2>/dev/null || true)
    xvfb=$(cat "$slot/.pendravine-xvfb" 2>/dev/null || true)
    pendravine_copy_prefix "$template" "$slot"
    [ -z "$display" ] || echo "$display" >"$slot/.pendravine-display"
    [ -z "$xvfb" ] || echo "$xvfb" >"$slot/.pendravine-xvfb"
    pendravine_start_slot "$slot" && return 0
    [ "$try" = 2 ] || echo "The start of $slot failed; making it afresh and starting it once more" >&2
  done
  echo "The slot $slot did not start twice; what its starts did is in $log" >&2
  return 1
}

# pendravine_start_slot SLOT: its persistent server and its background
# processes, detached from every pipe and descriptor of the caller (a test's
# output pipe held by them would keep ctest waiting). Returns once the slot's
# desktop is up, so that no test starts it. Used by the pool and, after a
# crash, by tools/pool-run.sh. The server's pid goes into the slot's
# .pendravine-server before the slot is handed out, and only then. What the
# start did, with Wine's errors and the keeper's, goes to the slot's log
# (pendravine_slot_log), beside the slot.
pendravine_start_slot() {
  local slot=$1 server keeper ready=$1/.pendravine-desktop log
  log=$(pendravine_slot_log "$slot")
  export WINEPREFIX=$slot
  [ ! -f "$slot/.pendravine-display" ] || export DISPLAY="$(cat "$slot/.pendravine-display")"
  rm -f "$ready" "$slot/.pendravine-server"
  echo "== $(date '+%F %T') starting $slot on display ${DISPLAY:-none}; load $(cut -d' ' -f1-4 /proc/loadavg)" >>"$log"
  # A file, not a pipe, holds what the background processes write.
  (pendravine_close_fds; exec timeout 30 wineserver -p </dev/null >>"$log" 2>&1) ||
    { echo "Could not start a Wine server for $slot (see $log)" | tee -a "$log" >&2; return 1; }
  server=$(pendravine_wineserver_pid "$slot")
  [ -n "$server" ] || { echo "No Wine server for $slot (see $log)" | tee -a "$log" >&2; return 1; }
  echo "Wine server: $(pendravine_pid_stamp "$server")" >>"$log"
  local status=0
  (pendravine_close_fds; WINEDEBUG=fixme-all exec timeout 60 wine cmd.exe /c exit </dev/null >>"$log" 2>&1) || status=$?
  [ "$status" -eq 0 ] ||
    { echo "No Wine program starts in $slot (exit status $status; 124: not within 60 s; see $log)" | tee -a "$log" >&2; return 1; }
  # Its input ends with the pool's owner, even one killed outright.
  (
    set +e
    pendravine_close_fds
    env -u WINEPREFIX tail --pid="$PENDRAVINE_POOL_OWNER" -s 0.5 -f /dev/null </dev/null 2>/dev/null |
      WINEDEBUG=fixme-all wine "$PENDRAVINE_BUILD/bin/PrefixKeeper.exe" "$(pendravine_dos_path "$ready")" >>"$log" 2>&1
    echo "$(date '+%F %T') PrefixKeeper.exe ended with status ${PIPESTATUS[1]}" >>"$log"
  ) </dev/null >/dev/null 2>&1 &
  keeper=$!
  pendravine_await_desktop "$ready" "$keeper" "$log" || return 1
  echo "$(date '+%F %T') desktop up" >>"$log"
  pendravine_pid_stamp "$server" >"$slot/.pendravine-server"
}

# The log of a slot's starts in this run, beside the slot (a remake
# removes the slot's folder).
pendravine_slot_log() {
  echo "$1.log"
}

# The pool for this run: waits for another test.sh of the clone that holds
# it, ends what a killed run left in it, makes the template when it is
# missing or out of date, and starts every slot. Sets PENDRAVINE_POOL and
# PENDRAVINE_POOL_RESOURCES (ctest's resource file).
# Seconds a test run waits for another one of the clone to let go of the pool.
pendravine_pool_wait=${PENDRAVINE_POOL_WAIT:-900}

# Takes the pool for this run (once): waits, with a deadline, for another
# test run of the clone that holds it.
pendravine_lock_pool() {
  [ -z "${PENDRAVINE_POOL_LOCK_PID:-}" ] || return 0
  local pool=$pendravine_pool_dir ready holder deadline i
  mkdir -p "$pool"
  export PENDRAVINE_POOL_OWNER=$BASHPID
  pendravine_record pool "$pool"
  # Held by a small process of its own, so that no Wine program inherits it,
  # which ends with this shell, even one killed outright.
  ready=$(mktemp -u)
  (
    pendravine_close_fds
    exec flock -x -o "$pool/.lock" sh -c ': >"$1"; exec tail --pid="$2" -f /dev/null' _ "$ready" "$PENDRAVINE_POOL_OWNER" \
      </dev/null >/dev/null 2>&1
  ) &
  PENDRAVINE_POOL_LOCK_PID=$!
  pendravine_record "$PENDRAVINE_POOL_LOCK_PID" "the pool's lock"
  deadline=$((SECONDS + pendravine_pool_wait))
  for i in $(seq 10); do [ -e "$ready" ] || sleep 0.1; done
  if [ ! -e "$ready" ]; then
    holder=$(cat "$pool/.owner" 2>/dev/null || true)
    echo "Another tools/test.sh of this clone${holder:+ (pid $holder)} is running its tests in $pool;" \
      "waiting up to ${pendravine_pool_wait} s (PENDRAVINE_POOL_WAIT) for it to end" >&2
  fi
  while [ ! -e "$ready" ]; do
    kill -0 "$PENDRAVINE_POOL_LOCK_PID" 2>/dev/null || { echo "Could not lock $pool/.lock" >&2; return 1; }
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "The pool $pool is still held${holder:+ by the test run of pid $holder} after ${pendravine_pool_wait} s; giving up" >&2
      kill "$PENDRAVINE_POOL_LOCK_PID" 2>/dev/null || true
      return 1
    fi
    sleep 0.2
  done
  rm -f "$ready"
  echo "$PENDRAVINE_POOL_OWNER" >"$pool/.owner"
}

pendravine_start_pool() {
  local pool=$pendravine_pool_dir size slot i display pids=() failed=0
  size=$(pendravine_pool_size)
  pendravine_lock_pool || return 1
  PENDRAVINE_POOL_STARTED=1
  for slot in "$pool"/[0-9]*; do
    [ -d "$slot" ] || continue
    # Each helper records itself at once: this shell may be killed before it could.
    (pendravine_record "$BASHPID" "stopping $slot"; pendravine_stop_slot "$slot") &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i"; done
  pids=()
  # Slots of a run with more cores, and a template of an older layout, go.
  for slot in "$pool"/[0-9]* "$pool/template"; do
    [ -d "$slot" ] || continue
    [ "$slot" = "$pool/template" ] || [ "${slot##*/}" -ge "$size" ] || continue
    rm -rf "$slot" "$(pendravine_slot_log "$slot")"
  done
  export PENDRAVINE_POOL_TEMPLATE
  PENDRAVINE_POOL_TEMPLATE=$(pendravine_template_dir)
  pendravine_make_template "$PENDRAVINE_POOL_TEMPLATE"
  for i in $(seq 0 $((size - 1))); do
    (
      set -e
      slot=$pool/$i
      pendravine_record "$BASHPID" "starting $slot"
      mkdir -p "$slot"
      rm -f "$slot/.pendravine-display" "$slot/.pendravine-xvfb"
      : >"$(pendravine_slot_log "$slot")"
      if [ -n "${PENDRAVINE_DISPLAY_IS_XVFB:-}" ]; then
        display=$(pendravine_slot_xvfb)
        pendravine_pid_stamp "${display%% *}" >"$slot/.pendravine-xvfb"
        echo "${display#* }" >"$slot/.pendravine-display"
      fi
      pendravine_remake_slot "$slot" "$PENDRAVINE_POOL_TEMPLATE"
    ) &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || failed=1; done
  [ "$failed" -eq 0 ] || { echo "The tests' prefixes in $pool could not be started" >&2; return 1; }
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"prefix": ['
    for i in $(seq 0 $((size - 1))); do printf '%s{"id": "%d", "slots": 1}' "$([ "$i" -eq 0 ] || echo ', ')" "$i"; done
    printf ']}]}\n'
  } >"$pool/resources.json"
  export PENDRAVINE_POOL=$pool
  PENDRAVINE_POOL_RESOURCES=$pool/resources.json
}

pendravine_stop_pool() {
  local slot pids=()
  if [ -n "${PENDRAVINE_POOL_STARTED:-}" ]; then
    for slot in "$pendravine_pool_dir"/[0-9]*; do
      [ -d "$slot" ] || continue
      pendravine_stop_slot "$slot" &
      pids+=($!)
    done
    # Each has its own deadlines (a server's end, its programs' kill).
    pendravine_await_gone 60 "${pids[@]}" || echo "The pool's slots in $pendravine_pool_dir did not all stop within 60 s" >&2
    PENDRAVINE_POOL_STARTED=
  fi
  [ -n "${PENDRAVINE_POOL_LOCK_PID:-}" ] || return 0
  pendravine_end_pids "$PENDRAVINE_POOL_LOCK_PID"
  PENDRAVINE_POOL_LOCK_PID=
}

# The slots of a pool a killed test run held, when no other run holds it.
pendravine_end_left_pool() {
  local pool=$1 fd slot pids=()
  [ -e "$pool/.lock" ] || return 0
  exec {fd}>>"$pool/.lock"
  if flock -n "$fd"; then
    for slot in "$pool"/[0-9]*; do
      [ -d "$slot" ] || continue
      pendravine_stop_slot "$slot" {fd}>&- &
      pids+=($!)
    done
    [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" 2>/dev/null
  fi
  exec {fd}>&-
}
