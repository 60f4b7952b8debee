# Wine sessions and servers: the one persistent Wine server of a prefix
# that scripts of the clone share (its lease, gate and deadlines), the one
# way to find a prefix's server, a prefix made and set up, its desktop up
# before anything runs in it, and Wine programs run in the foreground.
# Sourced by tools/env.sh and tools/pool-run.sh.

# Wine's server for a prefix must live from before the first Wine program of a
# run until after its last one. Debian's wineserver command adds "-p0": a
# server that Wine starts for a program ends the moment no program of the
# prefix runs, and such an ending cannot be called off: it takes no new
# program and exits four seconds later, cutting off whatever joined it
# meanwhile, which then waits forever. And "wineserver -p" starts no
# persistent server while another one is still there. So the first script
# of this clone that uses the prefix ends whatever server of it is left and
# starts the persistent one before any program; the last script to leave
# stops it and waits until it is gone; scripts in between share it. Each
# script holds a shared lock on "<prefix>.users" while it runs (held by a
# small process of its own, so that no Wine program inherits it), and takes
# "<prefix>.gate" while it joins or leaves. Every wait here has a deadline.

# What the prefix shows for the dialog font "MS Shell Dlg". Wine would put
# Liberation Sans there, whose text is wider for its average character (the
# dialog unit) than Windows' Tahoma: "Delay in seconds" wrapped out of its
# label. Carlito gives the same 6 x 13 dialog units at 8 points as Tahoma,
# and every label of the Settings dialog fits.
pendravine_dialog_font="Carlito"

# Seconds to wait for the gate, and for a Wine server to start or end.
pendravine_gate_wait=${PENDRAVINE_GATE_WAIT:-120}

pendravine_server_wait=${PENDRAVINE_SERVER_WAIT:-10}

# pendravine_wineserver_pid [PREFIX]: Linux pid of the wineserver serving
# PREFIX (default $WINEPREFIX), found by the folder it works in
# (server-<device>-<inode> of the prefix), not by its name: the one way the
# scripts find a prefix's server. Debian's Wine puts that folder in one of
# its own, named in the prefix's file "wineserver": a prefix removed and made
# again gets the freed inode number at once, and the server of the old one,
# still going, or another clone's, has the same folder name in another.
pendravine_wineserver_pid() {
  local prefix=${1:-$WINEPREFIX} want cwd proc parent=
  [ -d "$prefix" ] || return 0
  want=$(printf 'server-%x-%x' "$(stat -c %d "$prefix")" "$(stat -c %i "$prefix")")
  [ ! -f "$prefix/wineserver" ] || read -r parent 2>/dev/null <"$prefix/wineserver" || true
  # One find over every process, not a readlink each: with a pool of
  # prefixes running, a loop of those took seconds a call.
  for proc in $(find /proc -mindepth 2 -maxdepth 2 -name exe -lname '*/wineserver*' 2>/dev/null); do
    proc=${proc%/exe}
    cwd=$(readlink "$proc/cwd" 2>/dev/null) || continue
    [ "${cwd##*/}" = "$want" ] || continue
    [ -z "$parent" ] || [ "$(basename "${cwd%/*}")" = "$parent" ] || continue
    echo "${proc#/proc/}"
  done
  return 0
}

# True when no other script of this clone holds the prefix.
pendravine_prefix_unused() {
  flock -n -x "$WINEPREFIX.users" true
}

# The gate, held on a descriptor of this shell that the clean-up finds: a
# script interrupted while it joins leaves through the lock it holds instead
# of waiting for it. No program started meanwhile inherits it.
pendravine_take_gate() {
  [ -z "${PENDRAVINE_WINE_GATE_FD:-}" ] || return 0
  exec {PENDRAVINE_WINE_GATE_FD}>"$WINEPREFIX.gate"
  flock -w "$pendravine_gate_wait" "$PENDRAVINE_WINE_GATE_FD" && return 0
  echo "Another script of this clone has held $WINEPREFIX.gate for ${pendravine_gate_wait} s" >&2
  pendravine_drop_gate
  return 1
}

pendravine_drop_gate() {
  [ -n "${PENDRAVINE_WINE_GATE_FD:-}" ] || return 0
  exec {PENDRAVINE_WINE_GATE_FD}>&-
  PENDRAVINE_WINE_GATE_FD=
}

# Runs a wineserver command for $WINEPREFIX with a deadline; its error output
# too goes nowhere: a server it starts outlives this script and must hold no
# pipe of its caller.
pendravine_wineserver() {
  timeout "$pendravine_server_wait" wineserver "$@" {PENDRAVINE_WINE_GATE_FD}>&- </dev/null >/dev/null 2>&1
}

# Ends the prefix's server with every program of it, by the server's pid when
# it does not go: "wineserver -k" asks the server itself, which may not
# answer. Only when no other script of this clone holds the prefix.
pendravine_end_wineserver() {
  local pids
  pids=$(pendravine_wineserver_pid)
  [ -n "$pids" ] || return 0
  pendravine_wineserver -k || true
  pendravine_wineserver -w || true
  pids=$(pendravine_wineserver_pid)
  [ -n "$pids" ] || return 0
  echo "The Wine server of $WINEPREFIX (pid $pids) did not end when asked; killing it" >&2
  # With it every program of the prefix, which would wait for it forever.
  kill -9 $pids $(pendravine_prefix_processes "$WINEPREFIX") 2>/dev/null || true
  for _ in $(seq 50); do [ -n "$(pendravine_wineserver_pid)" ] || return 0; sleep 0.1; done
  echo "The Wine server of $WINEPREFIX (pid $pids) is still there" >&2
  return 1
}

pendravine_begin_wine_session() {
  local first='' tries me=$BASHPID
  mkdir -p "$WINEPREFIX"
  pendravine_take_gate || return 1
  ! pendravine_prefix_unused || first=1
  # Ends by itself when this shell does, even one killed outright.
  # In a process group of its own: a closed terminal's SIGHUP would end it
  # while this script still cleans up.
  "${pendravine_own_group[@]}" flock -s -o "$WINEPREFIX.users" tail --pid="$me" -f /dev/null {PENDRAVINE_WINE_GATE_FD}>&- \
    </dev/null >/dev/null 2>&1 &
  PENDRAVINE_WINE_LEASE_PID=$!
  while pendravine_prefix_unused; do
    kill -0 "$PENDRAVINE_WINE_LEASE_PID" 2>/dev/null || { echo "Could not lock $WINEPREFIX.users" >&2; return 1; }
    sleep 0.05
  done
  PENDRAVINE_FIRST_IN_PREFIX=$first
  if [ -n "$first" ] && [ -n "$(pendravine_wineserver_pid)" ]; then
    # No script holds the prefix, and yet it has a server: a persistent one
    # whose script was killed outright (it never ends by itself), or one that
    # a program of the prefix started.
    echo "Ending the Wine server that was left in $WINEPREFIX (pid $(pendravine_wineserver_pid | tr '\n' ' '| sed 's/ $//'))" >&2
    pendravine_end_wineserver || return 1
  fi
  if [ -n "$first" ] || [ -z "$(pendravine_wineserver_pid)" ]; then
    for tries in 1 2 3; do
      if [ -n "$(pendravine_wineserver_pid)" ]; then
        # One that a program started meanwhile ends four seconds after it.
        pendravine_wineserver -w || true
      fi
      if pendravine_wineserver -p; then
        PENDRAVINE_STARTED_WINESERVER=1
        break
      fi
    done
    [ -n "${PENDRAVINE_STARTED_WINESERVER:-}" ] || { echo "Could not start a Wine server for $WINEPREFIX" >&2; return 1; }
  fi
  pendravine_drop_gate
}

pendravine_end_wine_session() {
  if [ -z "${PENDRAVINE_WINE_LEASE_PID:-}" ]; then
    pendravine_drop_gate
    return 0
  fi
  local last=1 waiter
  # Without the gate, the lease still goes, and the prefix's server stays.
  pendravine_take_gate || last=
  waiter=$(ps -o pid= --ppid "$PENDRAVINE_WINE_LEASE_PID" 2>/dev/null || true)
  kill "$PENDRAVINE_WINE_LEASE_PID" $waiter 2>/dev/null || true
  pendravine_await_gone 5 "$PENDRAVINE_WINE_LEASE_PID" $waiter || kill -9 "$PENDRAVINE_WINE_LEASE_PID" $waiter 2>/dev/null || true
  PENDRAVINE_WINE_LEASE_PID=
  if [ -n "$last" ] && pendravine_prefix_unused; then
    # The last one out: what an interrupted demonstration left, then the
    # server with every program of the prefix, waiting until it is gone.
    [ -z "${PENDRAVINE_DEMO_STARTED:-}" ] || pendravine_remove_demo_leftovers now {PENDRAVINE_WINE_GATE_FD}>&- || true
    pendravine_end_wineserver || true
  fi
  pendravine_drop_gate
}

# The Wine server of a prefix a killed script used, with every program of
# it, when no other script of the clone uses the prefix.
pendravine_end_left_prefix() {
  [ -n "$(pendravine_wineserver_pid)" ] || return 0
  pendravine_take_gate || return 1
  if pendravine_prefix_unused; then
    echo "Ending the Wine server that was left in $WINEPREFIX (pid $(pendravine_wineserver_pid | tr '\n' ' ' | sed 's/ $//'))" >&2
    pendravine_end_wineserver {PENDRAVINE_WINE_GATE_FD}>&- || true
  fi
  pendravine_drop_gate
}

# The prefix's folder in the build folder. The tests have theirs; run.sh,
# bench.sh and screenshots.sh share another (set before the set-up,
# PENDRAVINE_RUN_PREFIX or wineprefix-run), so a test run and a running
# applet never meet: one instance, one LCD registration and one Documents
# folder per prefix.
pendravine_prefix_name=${pendravine_prefix_name:-wineprefix}

pendravine_prepare_wine() {
  export WINEPREFIX="$PENDRAVINE_BUILD/$pendravine_prefix_name"
  export WINEDEBUG=-all
  export WINEARCH=win64
  export LC_ALL=C.UTF-8
  # No Mono or Gecko; and no Linux menu entries for shortcuts made in the prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  pendravine_record prefix "$WINEPREFIX"
  pendravine_begin_wine_session
  # The first program starts the prefix's background processes, detached
  # from our pipes: started by a test instead, they would inherit its output
  # pipe and keep the runner waiting for it to close.
  if [ ! -f "$WINEPREFIX/.pendravine-ready" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    pendravine_init_prefix || return 1
  else
    timeout 120 wine cmd.exe /c exit </dev/null >/dev/null 2>&1 ||
      echo "The first Wine program in $WINEPREFIX did not end within 120 s" >&2
  fi
  # The desktop process ends soon after the last program with a window and
  # starts again with the next one, whose pipes it then holds: one program
  # with a window waits on its input for the whole run.
  PENDRAVINE_KEEPALIVE_DIR=$(mktemp -d)
  pendravine_record folder "$PENDRAVINE_KEEPALIVE_DIR"
  mkfifo "$PENDRAVINE_KEEPALIVE_DIR/input"
  # Its errors and Wine's, and its desktop's, in the prefix's log. A keeper
  # that gives up before the desktop is up is started once more; only a
  # second one stops the set-up.
  local log=$WINEPREFIX.log try
  [ -z "$PENDRAVINE_FIRST_IN_PREFIX" ] || : >"$log"
  for try in 1 2; do
    echo "== $(date '+%F %T') prefix keeper of script $$; load $(cut -d' ' -f1-4 /proc/loadavg)" >>"$log"
    (
      pendravine_close_fds
      WINEDEBUG=fixme-all exec wine "$PENDRAVINE_BUILD/bin/PrefixKeeper.exe" \
        "$(pendravine_dos_path "$PENDRAVINE_KEEPALIVE_DIR/desktop")" <"$PENDRAVINE_KEEPALIVE_DIR/input" >>"$log" 2>&1
    ) &
    PENDRAVINE_KEEPALIVE_PID=$!
    pendravine_record "$PENDRAVINE_KEEPALIVE_PID" "prefix keeper"
    exec {PENDRAVINE_KEEPALIVE_FD}>"$PENDRAVINE_KEEPALIVE_DIR/input"
    pendravine_await_desktop "$PENDRAVINE_KEEPALIVE_DIR/desktop" "$PENDRAVINE_KEEPALIVE_PID" "$log" && break
    [ "$try" = 1 ] || { echo "The prefix keeper of $WINEPREFIX did not bring its desktop up twice (see $log)" >&2; return 1; }
    echo "Starting the prefix keeper of $WINEPREFIX once more" >&2
    exec {PENDRAVINE_KEEPALIVE_FD}>&-
    pendravine_end_pids "$PENDRAVINE_KEEPALIVE_PID"
  done
  # Settings made at every start, so that prefixes made before one of them
  # get it too; one registry import is one Wine start.
  pendravine_apply_prefix_settings
}

# Seconds the prefix keeper has to bring the prefix's desktop up.
pendravine_desktop_wait=${PENDRAVINE_DESKTOP_WAIT:-60}

# A file's path as Wine's drive Z: (the root folder) names it, without a Wine
# program to ask.
pendravine_dos_path() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# pendravine_await_desktop READY-FILE KEEPER-PID LOG: waits until the keeper
# has written READY-FILE, that is until the prefix's desktop is up, so that
# no program started after it opens the prefix's first window itself (Wine's
# desktop program would take that program's standard handles for good).
# When it does not come, LOG gets what became of the prefix's server and
# programs.
pendravine_await_desktop() {
  local ready=$1 keeper=$2 log=$3 deadline=$((SECONDS + pendravine_desktop_wait)) why
  until [ -s "$ready" ]; do
    why=
    if ! kill -0 "$keeper" 2>/dev/null && [ ! -s "$ready" ]; then
      why="The prefix keeper of $WINEPREFIX ended before the prefix's desktop came up"
    elif [ "$SECONDS" -ge "$deadline" ]; then
      why="The desktop of $WINEPREFIX did not come up within ${pendravine_desktop_wait} s (PENDRAVINE_DESKTOP_WAIT)"
    fi
    if [ -n "$why" ]; then
      {
        echo "$(date '+%F %T') $why; load $(cut -d' ' -f1-4 /proc/loadavg)"
        echo "Its Wine server now: $(pendravine_wineserver_pid | tr '\n' ' ')"
        echo "Its programs now:"
        pendravine_prefix_processes "$WINEPREFIX" | while read -r pid; do
          echo "  $pid $( (tr '\0' ' ' <"/proc/$pid/cmdline") 2>/dev/null | cut -c1-120)"
        done
      } >>"$log"
      echo "$why (its log: $log)" >&2
      return 1
    fi
    sleep 0.05
  done
}

# A new prefix (its server already running): Wine's own files and registry,
# with the settings that never change.
pendravine_init_prefix() {
  timeout 300 wineboot -i </dev/null >/dev/null 2>&1 ||
    { echo "Wine did not make the prefix $WINEPREFIX within 300 s (wineboot -i)" >&2; return 1; }
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f </dev/null >/dev/null 2>&1
  # A crashing test must fail, not wait on a crash dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
  touch "$WINEPREFIX/.pendravine-ready"
}

pendravine_apply_prefix_settings() {
  local settings
  settings=$(mktemp --suffix=.reg)
  pendravine_prefix_settings >"$settings"
  timeout 120 wine regedit /S "$(pendravine_winpath "$settings")" </dev/null >/dev/null 2>&1 ||
    echo "The prefix settings were not imported into $WINEPREFIX within 120 s" >&2
  rm -f "$settings"
}

# The settings of every prefix, as a registry file.
pendravine_prefix_settings() {
  local managed=-
  # Xvfb has no window manager, and Wine waits for one whenever a window
  # hides (seconds per message box); on a real desktop the manager stays.
  [ -z "${PENDRAVINE_DISPLAY_IS_XVFB:-}" ] || managed='"N"'
  cat <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"=$managed

; The dialog font (pendravine_dialog_font above).
[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"MS Shell Dlg"="$pendravine_dialog_font"
"MS Shell Dlg 2"="$pendravine_dialog_font"

; A crash ends the crashed program at once: Wine's own debugger would
; inherit the program's output pipe and, when it hangs on a program that is
; exiting, keep the test runner waiting for the pipe until its timeout. The
; crash still fails the test through the program's exit code.
[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]
"Debugger"="cmd.exe /c exit"
EOF
}

# The demonstration (tools/run.sh --demo) puts the graphics card stand-in
# into the prefix's system folder and an unread-mail account into its
# registry, and takes them out when the applet ends. An interrupted one
# leaves them behind, where the applet would find them.
#   pendravine_remove_demo_leftovers [now]: "now" deletes the mail account
#   without looking in user.reg first, which the running server writes late.
pendravine_remove_demo_leftovers() {
  local copy="$WINEPREFIX/drive_c/windows/system32/nvapi64.dll"
  # Ours by its export table's name; a real driver library stays.
  if [ -f "$copy" ] && grep -qa NvapiStandIn.dll "$copy"; then
    rm -f "$copy"
  fi
  # The copy of the applet with its made-up counters, in the prefix's
  # temporary folder (and where older demonstrations put it).
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp/pendravine-demo "$WINEPREFIX"/drive_c/users/*/Temp/pendravine-demo \
    "$PENDRAVINE_BUILD/bin/demo"
  if [ "${1:-}" = now ] || grep -qF 'UnreadMail\\demo@pendravine.invalid]' "$WINEPREFIX/user.reg" 2>/dev/null; then
    timeout 30 wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\UnreadMail\demo@pendravine.invalid' /f \
      </dev/null >/dev/null 2>&1 || true
  fi
}

# Path of a build file as Windows sees it.
pendravine_winpath() {
  winepath -w "$1" 2>/dev/null
}

pendravine_lcd_key='HKLM\SOFTWARE\Classes\CLSID\{D0E790A5-01A7-49AE-AE0B-E986BDD0C21B}\ServerBinary'

# pendravine_wine program [arguments...]: a Wine program in the foreground,
# waited for by "wait", which a trapped signal ends at once: a Wine program
# with a window ignores Ctrl-C, and one that ends by itself meanwhile (its
# display gone) must not make the interruption look like its own exit.
pendravine_wine() {
  local pid status=0 others=() child
  wine "$@" &
  pid=$!
  pendravine_children+=("$pid")
  pendravine_record "$pid" "wine $1"
  wait "$pid" || status=$?
  for child in "${pendravine_children[@]}"; do [ "$child" = "$pid" ] || others+=("$child"); done
  pendravine_children=("${others[@]}")
  return "$status"
}
