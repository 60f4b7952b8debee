# Shared set-up for the run and test commands; sourced, not run.
# Installs what is missing, builds, prepares the private Wine prefix and a
# display, and stops on exit whatever it started.

set -euo pipefail

PENDRAVINE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PENDRAVINE_BUILD=${PENDRAVINE_BUILD:-$PENDRAVINE_ROOT/build}

pendravine_packages=(
  cmake make
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64
  xvfb x11-utils fonts-liberation fonts-crosextra-carlito googletest
  nsis
)

# Seconds to wait for another package manager to let go of its lock.
pendravine_apt_lock_wait=${PENDRAVINE_APT_LOCK_WAIT:-300}

# apt-get, waiting while another apt or dpkg holds the package manager's lock
# (an unattended upgrade, another session's install) instead of failing at once.
pendravine_apt_get() {
  local sudo=() err waited=0 holder
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  err=$(mktemp)
  until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=0 "$@" 2>"$err" >/dev/null; do
    if ! grep -q "Could not get lock" "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ "$waited" -ge "$pendravine_apt_lock_wait" ]; then
      echo "The package manager's lock is still held after ${waited} s; giving up:" >&2
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ "$waited" -eq 0 ]; then
      # "Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
      holder=$(sed -n 's/.*Could not get lock \([^ ]*\)\. It is \(held by [^.]*\).*/\1, \2/p' "$err" | head -n1)
      echo "Waiting up to ${pendravine_apt_lock_wait} s for the package manager's lock ${holder:-(held by another apt or dpkg)}" >&2
    fi
    sleep 5
    waited=$((waited + 5))
  done
  rm -f "$err"
}

pendravine_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

# The packages an "apt-get -s" plan (on standard input) would remove; an
# install that removes anything is not made.
pendravine_planned_removals() {
  sed -n 's/^Remv \([^ ]*\) .*/\1/p'
}

# pendravine_install [apt-get install options] packages...: only when the
# install removes nothing (a desktop's sound system among them).
pendravine_install() {
  local options=() plan removed
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] || return 0
  plan=$(apt-get -s install "${options[@]}" "$@" 2>&1) || { echo "$plan" >&2; return 1; }
  removed=$(pendravine_planned_removals <<<"$plan" | tr '\n' ' ')
  if [ -n "$removed" ]; then
    echo "Not installing $*: it would remove ${removed% }. Install them by hand if that is what you want." >&2
    return 1
  fi
  pendravine_apt_get install -y -qq "${options[@]}" "$@"
}

pendravine_install_packages() {
  local missing sound
  mapfile -t missing < <(pendravine_missing_packages "${pendravine_packages[@]}")
  mapfile -t sound < <(pendravine_missing_packages $(pendravine_sound_packages "$(pendravine_sound_plan $(pendravine_sound_facts))"))
  [ ${#missing[@]} -eq 0 ] && [ ${#sound[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]} ${sound[*]}"
  pendravine_apt_get update -qq
  pendravine_install "${missing[@]}"
  # Client tools and libraries only, nothing they recommend.
  pendravine_install --no-install-recommends "${sound[@]}"
}

# pendravine_build [target...]: everything, or the targets named.
pendravine_build() {
  if [ ! -f "$PENDRAVINE_BUILD/CMakeCache.txt" ]; then
    cmake -S "$PENDRAVINE_ROOT" -B "$PENDRAVINE_BUILD" \
      -DCMAKE_TOOLCHAIN_FILE="$PENDRAVINE_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
  fi
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$PENDRAVINE_BUILD" -j"$(nproc)" "${targets[@]}" -- --no-print-directory
}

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

# pendravine_record PID WHAT, or pendravine_record prefix|pool|folder PATH.
pendravine_record() {
  local record
  record=$(pendravine_run_record)
  mkdir -p "$pendravine_runs_dir"
  case "$1" in
    prefix | pool | folder) echo "$1 $2" >>"$record" ;;
    *) echo "$1 $(pendravine_start_time "$1") $2" >>"$record" ;;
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
    [ -z "$start" ] || [ "$(pendravine_start_time "$owner")" != "$start" ] || continue
    # One script cleans up after it; another one that comes meanwhile goes on.
    exec {pendravine_record_fd}<"$record" || continue
    if ! flock -n "$pendravine_record_fd"; then exec {pendravine_record_fd}<&-; continue; fi
    pids=() prefixes=() pools=() folders=()
    while read -r pid when what; do
      case "$pid" in
        prefix) prefixes+=("$when") ;;
        pool) pools+=("$when") ;;
        folder) folders+=("$when") ;;
        *) [ -z "$when" ] || [ "$(pendravine_start_time "$pid")" != "$when" ] || pids+=("$pid") ;;
      esac
    done <"$record"
    if [ ${#pids[@]} -gt 0 ]; then
      echo "Ending what a killed script of this clone (pid $owner) left running: pids ${pids[*]}" >&2
      pendravine_end_pids "${pids[@]}"
    fi
    for dir in "${pools[@]}"; do pendravine_end_left_pool "$dir"; done
    for dir in "${prefixes[@]}"; do (export WINEPREFIX=$dir; pendravine_end_left_prefix) || true; done
    for dir in "${folders[@]}"; do rm -rf "$dir"; done
    rm -f "$record"
    exec {pendravine_record_fd}<&-
  done
  return 0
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

# Ends programs this script started, by their pids, with the programs they
# started in turn (a Windows program's children are Linux children of it),
# and waits for them: five seconds, then they are killed.
pendravine_end_pids() {
  local pid all=() left
  for pid in "$@"; do all+=("$pid" $(pendravine_descendants "$pid")); done
  [ ${#all[@]} -gt 0 ] || return 0
  kill "${all[@]}" 2>/dev/null || true
  for _ in $(seq 50); do
    left=
    for pid in "${all[@]}"; do ! kill -0 "$pid" 2>/dev/null || left=1; done
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ -z "$left" ] || kill -9 "${all[@]}" 2>/dev/null || true
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

# Linux pids of a process's children, grandchildren and so on.
pendravine_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    pendravine_descendants "$child"
  done
}

# Starts a program (the display, the sound server) in a process group of its
# own: a terminal's Ctrl-C then reaches the script and its Wine program, not
# the server under that program, and the script's trap stops them in order.
# "setsid" would fork where its caller leads a group, and $! would not be
# the program's pid.
pendravine_own_group=(perl -e 'setpgrp(0, 0); exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n"' --)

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

pendravine_cleanup() {
  # The test runner and the programs first: they use the pool.
  pendravine_end_pids "${pendravine_children[@]}"
  pendravine_children=()
  pendravine_stop_pool
  # End of input ends the program that kept the prefix's services up.
  if [ -n "${PENDRAVINE_KEEPALIVE_FD:-}" ]; then
    exec {PENDRAVINE_KEEPALIVE_FD}>&- || true
    PENDRAVINE_KEEPALIVE_FD=
    if [ -n "${PENDRAVINE_KEEPALIVE_PID:-}" ]; then
      # A Wine program whose server is gone never ends by itself.
      for _ in $(seq 50); do kill -0 "$PENDRAVINE_KEEPALIVE_PID" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$PENDRAVINE_KEEPALIVE_PID" 2>/dev/null || true
      wait "$PENDRAVINE_KEEPALIVE_PID" 2>/dev/null || true
    fi
    rm -rf "${PENDRAVINE_KEEPALIVE_DIR:-}"
  fi
  pendravine_end_wine_session
  if [ -n "${PENDRAVINE_XVFB_PID:-}" ]; then
    kill "$PENDRAVINE_XVFB_PID" 2>/dev/null || true
    wait "$PENDRAVINE_XVFB_PID" 2>/dev/null || true
    PENDRAVINE_XVFB_PID=
  fi
  pendravine_stop_sound
  pendravine_forget_run
}

# Ctrl-C, a closed terminal or a kill: the foreground Wine program has ended
# with the same signal; the EXIT trap then takes down what the run put in
# place, and the script exits non-zero.
pendravine_interrupted() {
  trap - INT TERM HUP PIPE
  echo "Interrupted (SIG$1): stopping what this run started" >&2 || true
  case "$1" in INT) exit 130 ;; HUP) exit 129 ;; PIPE) exit 141 ;; *) exit 143 ;; esac
}

# Seconds the private sound server has to answer before the set-up goes on
# without sound devices.
pendravine_sound_wait=${PENDRAVINE_SOUND_WAIT:-10}

# The private sound server's outputs (sink name, description) and its one
# input; the first output is the server's default.
pendravine_sound_outputs=("speakers:Desk Speakers" "headphones:Headphones" "hdmi:HDMI Output")
pendravine_sound_input="microphone:Microphone"

# What the machine has for a sound server: "PIPEWIRE_PULSE PULSEAUDIO", each
# yes or no.
pendravine_sound_facts() {
  local pipewire=no pulse=no
  command -v pipewire >/dev/null 2>&1 && command -v pipewire-pulse >/dev/null 2>&1 && pipewire=yes
  command -v pulseaudio >/dev/null 2>&1 && pulse=yes
  echo "$pipewire $pulse"
}

# pendravine_sound_plan PIPEWIRE_PULSE PULSEAUDIO: how the private server is
# run. Nothing of it is ever installed, removed or enabled for log-ins:
#   pipewire    a private PipeWire with its pulse server and session manager;
#   pulseaudio  the installed PulseAudio daemon, privately;
#   unpacked    neither: PulseAudio's package unpacked into the build folder,
#               never installed, so that no log-in starts it and no sound
#               configuration of the machine changes.
pendravine_sound_plan() {
  if [ "$1" = yes ]; then
    echo pipewire
  elif [ "$2" = yes ]; then
    echo pulseaudio
  else
    echo unpacked
  fi
}

# The packages a plan needs installed: client tools (pactl) and, for the
# unpacked daemon, the libraries it links to; no daemon, nothing with a
# session hook.
pendravine_sound_packages() {
  echo pulseaudio-utils
  [ "$1" != unpacked ] || echo "${pendravine_pulseaudio_libraries[*]}"
}
pendravine_pulseaudio_libraries=(
  libasound2 libcap2 libdbus-1-3 libfftw3-single3 libglib2.0-0 libgstreamer-plugins-base1.0-0 libgstreamer1.0-0
  libice6 libltdl7 liborc-0.4-0 libpulse0 libsm6 libsndfile1 libsoxr0 libspeexdsp1 libsystemd0 libtdb1 libudev1
  libwebrtc-audio-processing1 libwrap0 libx11-6 libx11-xcb1 libxcb1 libxtst6
)

# PulseAudio's daemon from its package, unpacked (not installed) into the
# build folder once; prints the folder.
pendravine_unpack_pulseaudio() {
  local dir="$PENDRAVINE_BUILD/sound-server" download
  if [ ! -x "$dir/usr/bin/pulseaudio" ]; then
    download=$(mktemp -d)
    chmod 755 "$download"  # apt downloads as its own user
    (cd "$download" && apt-get download -qq pulseaudio >/dev/null) || { rm -rf "$download"; return 1; }
    rm -rf "$dir"
    dpkg-deb -x "$download"/pulseaudio_*.deb "$dir" || { rm -rf "$download" "$dir"; return 1; }
    rm -rf "$download"
  fi
  echo "$dir"
}

# The private server's configuration, as PulseAudio commands.
pendravine_sound_script() {
  local entry
  echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$1"
  for entry in "${pendravine_sound_outputs[@]}"; do
    echo "load-module module-null-sink sink_name=${entry%%:*} sink_properties='device.description=\"${entry#*:}\"'"
  done
  echo "load-module module-null-source source_name=${pendravine_sound_input%%:*} description=\"${pendravine_sound_input#*:}\""
  echo "set-default-sink ${pendravine_sound_outputs[0]%%:*}"
  echo "set-default-source ${pendravine_sound_input%%:*}"
}

# The same devices for a private PipeWire: its own configuration files, with
# no hardware, no Bluetooth and no cameras for the session manager (set
# before its 90-enable-all.lua). Without the access module the daemon grants
# its clients nothing: they see no object and every request waits forever.
# The input's priority makes it the session manager's default source.
pendravine_pipewire_config() {
  local dir=$1 entry first=1
  mkdir -p "$dir/config/pipewire" "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  {
    echo 'context.properties = { core.daemon = true core.name = pipewire-0 }'
    echo 'context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }'
    echo 'context.modules = ['
    echo '  { name = libpipewire-module-protocol-native } { name = libpipewire-module-profiler }'
    echo '  { name = libpipewire-module-metadata } { name = libpipewire-module-spa-node-factory }'
    echo '  { name = libpipewire-module-client-node } { name = libpipewire-module-client-device }'
    echo '  { name = libpipewire-module-adapter } { name = libpipewire-module-link-factory }'
    echo '  { name = libpipewire-module-session-manager } { name = libpipewire-module-access } ]'
    echo 'context.objects = ['
    echo '  { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 20000 } }'
    for entry in "${pendravine_sound_outputs[@]}"; do
      echo "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = \"${entry%%:*}\" node.description = \"${entry#*:}\" media.class = Audio/Sink audio.position = [ FL FR ] priority.session = $((first ? 2000 : 1000)) } }"
      first=0
    done
    echo "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = \"${pendravine_sound_input%%:*}\" node.description = \"${pendravine_sound_input#*:}\" media.class = Audio/Source/Virtual audio.position = [ FL FR ] priority.session = 2000 } }"
    echo ']'
  } >"$dir/config/pipewire/pipewire.conf"
  {
    echo 'context.properties = { support.dbus = false }'
    echo 'context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }'
    echo 'context.modules = [ { name = libpipewire-module-rt flags = [ ifexists nofail ] } { name = libpipewire-module-protocol-native }'
    echo '  { name = libpipewire-module-client-node } { name = libpipewire-module-adapter } { name = libpipewire-module-metadata }'
    echo "  { name = libpipewire-module-protocol-pulse args = { server.address = [ \"unix:$dir/native\" ] } } ]"
  } >"$dir/config/pipewire/pipewire-pulse.conf"
  # Nor the flatpak portal: it needs a session bus, and WirePlumber ends without one.
  printf '%s\n' 'alsa_monitor.enabled = false' 'v4l2_monitor.enabled = false' 'libcamera_monitor.enabled = false' \
    'default_access.properties["enable-flatpak-portal"] = false' >"$dir/config/wireplumber/main.lua.d/51-pendravine.lua"
  echo 'bluez_monitor.enabled = false' >"$dir/config/wireplumber/bluetooth.lua.d/51-pendravine.lua"
}

# A sound server of our own, in a private folder, with null outputs and
# input, so Wine's Core Audio has devices. Every client of this shell (Wine,
# pactl) is pointed at it by PULSE_SERVER, never at the user's session
# server, never autospawns one, and keeps its cookie in that folder, not in
# the home folder. Its messages go to its log there; it all goes at exit.
pendravine_start_sound() {
  local plan dir daemon
  plan=$(pendravine_sound_plan $(pendravine_sound_facts))
  PENDRAVINE_SOUND_DIR=$(mktemp -d /tmp/pendravine-sound.XXXXXX)
  dir=$PENDRAVINE_SOUND_DIR
  pendravine_record folder "$dir"
  mkdir -p "$dir/runtime" "$dir/state" "$dir/config"
  chmod 700 "$dir/runtime"
  export PULSE_SERVER="unix:$dir/native"
  export PULSE_CLIENTCONFIG="$dir/client.conf"
  export PULSE_COOKIE="$dir/cookie"
  printf 'autospawn = no\ncookie-file = %s\n' "$PULSE_COOKIE" >"$PULSE_CLIENTCONFIG"
  PENDRAVINE_SOUND_PIDS=()
  # No display (so no X11 or D-Bus autolaunch), no session bus, a home of its own.
  local private=(env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$dir" XDG_CONFIG_HOME="$dir/config"
    XDG_RUNTIME_DIR="$dir/runtime" XDG_STATE_HOME="$dir/state" PULSE_RUNTIME_PATH="$dir/runtime"
    PULSE_STATE_PATH="$dir/state" PIPEWIRE_RUNTIME_DIR="$dir/runtime")
  case "$plan" in
    pipewire)
      pendravine_pipewire_config "$dir"
      "${pendravine_own_group[@]}" "${private[@]}" pipewire </dev/null >"$dir/log" 2>&1 &
      PENDRAVINE_SOUND_PIDS+=($!)
      # Its clients give up at once on a socket that is not there yet (a
      # WirePlumber that did left the server with no session manager).
      local listen_by=$((SECONDS + pendravine_sound_wait))
      while [ ! -S "$dir/runtime/pipewire-0" ] && kill -0 "$!" 2>/dev/null && [ "$SECONDS" -lt "$listen_by" ]; do
        sleep 0.05
      done
      if command -v wireplumber >/dev/null 2>&1; then
        "${pendravine_own_group[@]}" "${private[@]}" wireplumber </dev/null >>"$dir/log" 2>&1 &
        PENDRAVINE_SOUND_PIDS+=($!)
      fi
      "${pendravine_own_group[@]}" "${private[@]}" pipewire-pulse </dev/null >>"$dir/log" 2>&1 &
      PENDRAVINE_SOUND_PIDS+=($!)
      ;;
    *)
      daemon=(pulseaudio)
      if [ "$plan" = unpacked ]; then
        local unpacked modules
        unpacked=$(pendravine_unpack_pulseaudio) || { echo "PulseAudio's package could not be unpacked" >&2; return 1; }
        modules=$(echo "$unpacked"/usr/lib/pulse-*/modules)
        daemon=(env LD_LIBRARY_PATH="$unpacked/usr/lib/x86_64-linux-gnu/pulseaudio:$modules"
          "$unpacked/usr/bin/pulseaudio" --dl-search-path="$modules")
      fi
      pendravine_sound_script "$dir/native" >"$dir/server.pa"
      "${pendravine_own_group[@]}" "${private[@]}" "${daemon[@]}" -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --realtime=no \
        --high-priority=no --use-pid-file=no --log-target=stderr </dev/null >"$dir/log" 2>&1 &
      PENDRAVINE_SOUND_PIDS+=($!)
      ;;
  esac
  for pid in "${PENDRAVINE_SOUND_PIDS[@]}"; do pendravine_record "$pid" "sound server"; done
  # A server that takes connections but never answers would hold each pactl
  # forever: each try and the whole wait have a deadline.
  local pid why="did not answer within ${pendravine_sound_wait} s" deadline=$((SECONDS + pendravine_sound_wait))
  while :; do
    timeout 2 pactl info >/dev/null 2>&1 && return 0
    for pid in "${PENDRAVINE_SOUND_PIDS[@]}"; do
      kill -0 "$pid" 2>/dev/null || { why="ended (one of its programs, pid $pid, is gone)"; break 2; }
    done
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  echo "The private sound server ($plan) $why; Wine has no sound devices. Its log:" >&2
  grep -v -E '^(W: |\[W\])' "$dir/log" >&2 || true
  pendravine_stop_sound
  return 1
}

pendravine_stop_sound() {
  pendravine_end_pids "${PENDRAVINE_SOUND_PIDS[@]}"
  PENDRAVINE_SOUND_PIDS=()
  if [ -n "${PENDRAVINE_SOUND_DIR:-}" ]; then
    rm -rf "$PENDRAVINE_SOUND_DIR"
    PENDRAVINE_SOUND_DIR=
  fi
}

pendravine_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && return 0
    echo "DISPLAY=$DISPLAY is set, but no X server answers there: using a private Xvfb instead." >&2
  fi
  local fdfile
  fdfile=$(mktemp)
  # -displayfd picks a free display number and reports it.
  "${pendravine_own_group[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  PENDRAVINE_XVFB_PID=$!
  pendravine_record "$PENDRAVINE_XVFB_PID" Xvfb
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; rm -f "$fdfile"; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  # Scripts started from this one (the tools' tests) share it and know it.
  export PENDRAVINE_DISPLAY_IS_XVFB=1
  rm -f "$fdfile"
}

# What the prefix shows for the dialog font "MS Shell Dlg". Wine would put
# Liberation Sans there, whose text is wider for its average character (the
# dialog unit) than Windows' Tahoma: "Delay in seconds" wrapped out of its
# label. Carlito gives the same 6 x 13 dialog units at 8 points as Tahoma,
# and every label of the Settings dialog fits.
pendravine_dialog_font="Carlito"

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

# Seconds to wait for the gate, and for a Wine server to start or end.
pendravine_gate_wait=${PENDRAVINE_GATE_WAIT:-120}
pendravine_server_wait=${PENDRAVINE_SERVER_WAIT:-10}

# Linux pid of the wineserver serving $WINEPREFIX, found by the folder it
# works in (server-<device>-<inode> of the prefix), not by its name.
pendravine_wineserver_pid() {
  local want cwd proc
  [ -d "$WINEPREFIX" ] || return 0
  want=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  # One find over every process, not a readlink each: with a pool of
  # prefixes running, a loop of those took seconds a call.
  for proc in $(find /proc -mindepth 2 -maxdepth 2 -name exe -lname '*/wineserver*' 2>/dev/null); do
    proc=${proc%/exe}
    cwd=$(readlink "$proc/cwd" 2>/dev/null) || continue
    [ "${cwd##*/}" != "$want" ] || echo "${proc#/proc/}"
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
  flock -s -o "$WINEPREFIX.users" tail --pid="$me" -f /dev/null {PENDRAVINE_WINE_GATE_FD}>&- </dev/null >/dev/null 2>&1 &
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
  wait "$PENDRAVINE_WINE_LEASE_PID" 2>/dev/null || true
  PENDRAVINE_WINE_LEASE_PID=
  if [ -n "$last" ] && pendravine_prefix_unused; then
    # The last one out: what an interrupted demonstration left, then the
    # server with every program of the prefix, waiting until it is gone.
    [ -z "${PENDRAVINE_DEMO_STARTED:-}" ] || pendravine_remove_demo_leftovers now {PENDRAVINE_WINE_GATE_FD}>&- || true
    pendravine_end_wineserver || true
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
  (
    pendravine_close_fds
    exec wine "$PENDRAVINE_BUILD/bin/PrefixKeeper.exe" "$(pendravine_dos_path "$PENDRAVINE_KEEPALIVE_DIR/desktop")" \
      <"$PENDRAVINE_KEEPALIVE_DIR/input" >/dev/null 2>&1
  ) &
  PENDRAVINE_KEEPALIVE_PID=$!
  pendravine_record "$PENDRAVINE_KEEPALIVE_PID" "prefix keeper"
  exec {PENDRAVINE_KEEPALIVE_FD}>"$PENDRAVINE_KEEPALIVE_DIR/input"
  pendravine_await_desktop "$PENDRAVINE_KEEPALIVE_DIR/desktop" "$PENDRAVINE_KEEPALIVE_PID" || return 1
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

# pendravine_await_desktop READY-FILE KEEPER-PID: waits until the keeper has
# written READY-FILE, that is until the prefix's desktop is up, so that no
# program started after it opens the prefix's first window itself (Wine's
# desktop program would take that program's standard handles for good).
pendravine_await_desktop() {
  local ready=$1 keeper=$2 deadline=$((SECONDS + pendravine_desktop_wait))
  until [ -s "$ready" ]; do
    if ! kill -0 "$keeper" 2>/dev/null && [ ! -s "$ready" ]; then
      echo "The prefix keeper of $WINEPREFIX ended before the prefix's desktop came up" >&2
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "The desktop of $WINEPREFIX did not come up within ${pendravine_desktop_wait} s (PENDRAVINE_DESKTOP_WAIT)" >&2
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

pendravine_setup() {
  trap pendravine_cleanup EXIT
  trap 'pendravine_interrupted INT' INT
  trap 'pendravine_interrupted TERM' TERM
  trap 'pendravine_interrupted HUP' HUP
  # Output into a reader that went away (| head).
  trap 'pendravine_interrupted PIPE' PIPE
  pendravine_end_left_runs
  pendravine_install_packages
  pendravine_build
  pendravine_start_display
  # Before Wine starts: its programs find the server in the environment.
  pendravine_start_sound || true
  pendravine_prepare_wine
  # Only when no other script of this clone, and so no demonstration, is in the prefix.
  [ -z "$PENDRAVINE_FIRST_IN_PREFIX" ] || pendravine_remove_demo_leftovers
}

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

# What the template is made of; a change makes it anew.
pendravine_template_stamp() {
  { wine --version 2>/dev/null; declare -f pendravine_init_prefix pendravine_make_template pendravine_copy_prefix; pendravine_prefix_settings; } |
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
      drive_c/windows/system32/xinput*) ;;  # the controller library, which a stand-in may replace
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

# The Wine server of a slot, found among the processes that name it (a
# scan of the processes' folders by cwd is slow for a whole pool).
pendravine_slot_server() {
  local pid
  for pid in $(pendravine_prefix_processes "$1"); do
    [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != */wineserver* ]] || echo "$pid"
  done
  return 0
}

# Ends a slot's server and every program of it (a slot is only ever this
# clone's), and its display; waits until they are gone.
pendravine_stop_slot() {
  local slot=$1 server pid
  server=$(pendravine_slot_server "$slot")
  if [ -n "$server" ]; then
    WINEPREFIX=$slot timeout 10 wineserver -k </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 50); do kill -0 $server 2>/dev/null || break; sleep 0.1; done
  fi
  # A program whose server is gone never ends by itself.
  for pid in $server $(pendravine_prefix_processes "$slot"); do kill -9 "$pid" 2>/dev/null || true; done
  pid=$(cat "$slot/.pendravine-xvfb" 2>/dev/null || true)
  if [ -n "$pid" ] && [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */Xvfb ]]; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$slot/.pendravine-xvfb" "$slot/.pendravine-server"
}

# A private Xvfb on a free display, ended when the pool is: prints its pid
# and display number.
pendravine_slot_xvfb() {
  local fdfile pid
  fdfile=$(mktemp)
  (pendravine_close_fds; exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" </dev/null >/dev/null 2>&1) &
  pid=$!
  pendravine_record "$pid" "Xvfb of a slot"
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  [ -s "$fdfile" ] || { kill "$pid" 2>/dev/null; rm -f "$fdfile"; echo "Xvfb did not start" >&2; return 1; }
  echo "$pid :$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

# pendravine_start_slot SLOT: its persistent server and its background
# processes, detached from every pipe and descriptor of the caller (a test's
# output pipe held by them would keep ctest waiting). Returns once the slot's
# desktop is up, so that no test starts it. Used by the pool and, after a
# crash, by tools/pool-run.sh. The server's pid goes into the slot's
# .pendravine-server before the slot is handed out.
pendravine_start_slot() {
  local slot=$1 server keeper ready=$1/.pendravine-desktop
  export WINEPREFIX=$slot
  [ ! -f "$slot/.pendravine-display" ] || export DISPLAY="$(cat "$slot/.pendravine-display")"
  rm -f "$ready" "$slot/.pendravine-server"
  (pendravine_close_fds; exec timeout 30 wineserver -p </dev/null >/dev/null 2>&1) ||
    { echo "Could not start a Wine server for $slot" >&2; return 1; }
  server=$(pendravine_slot_server "$slot")
  [ -n "$server" ] || { echo "No Wine server for $slot" >&2; return 1; }
  (pendravine_close_fds; exec timeout 60 wine cmd.exe /c exit </dev/null >/dev/null 2>&1) ||
    { echo "No Wine program starts in $slot" >&2; return 1; }
  # Its input ends with the pool's owner, even one killed outright.
  (
    pendravine_close_fds
    env -u WINEPREFIX tail --pid="$PENDRAVINE_POOL_OWNER" -s 0.5 -f /dev/null </dev/null 2>/dev/null |
      wine "$PENDRAVINE_BUILD/bin/PrefixKeeper.exe" "$(pendravine_dos_path "$ready")" >/dev/null 2>&1
  ) </dev/null >/dev/null 2>&1 &
  keeper=$!
  pendravine_await_desktop "$ready" "$keeper" || return 1
  echo "$server" >"$slot/.pendravine-server"
}

# The pool for this run: waits for another test.sh of the clone that holds
# it, ends what a killed run left in it, makes the template when it is
# missing or out of date, and starts every slot. Sets PENDRAVINE_POOL and
# PENDRAVINE_POOL_RESOURCES (ctest's resource file).
# Seconds a test run waits for another one of the clone to let go of the pool.
pendravine_pool_wait=${PENDRAVINE_POOL_WAIT:-900}

pendravine_start_pool() {
  local pool=$pendravine_pool_dir size slot i ready display pids=() failed=0 holder deadline
  size=$(pendravine_pool_size)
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
  PENDRAVINE_POOL_STARTED=1
  for slot in "$pool"/[0-9]*; do
    [ -d "$slot" ] || continue
    # Each helper records itself at once: this shell may be killed before it could.
    (pendravine_record "$BASHPID" "stopping $slot"; pendravine_stop_slot "$slot") &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i"; done
  pids=()
  pendravine_make_template "$pool/template"
  for i in $(seq 0 $((size - 1))); do
    (
      set -e
      slot=$pool/$i
      pendravine_record "$BASHPID" "starting $slot"
      pendravine_copy_prefix "$pool/template" "$slot"
      rm -f "$slot/.pendravine-display"
      if [ -n "${PENDRAVINE_DISPLAY_IS_XVFB:-}" ]; then
        display=$(pendravine_slot_xvfb)
        echo "${display%% *}" >"$slot/.pendravine-xvfb"
        echo "${display#* }" >"$slot/.pendravine-display"
      fi
      pendravine_start_slot "$slot"
    ) &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || failed=1; done
  [ "$failed" -eq 0 ] || { echo "The tests' prefixes in $pool could not be started" >&2; return 1; }
  # Slots of a run with more cores than this one are left out.
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"prefix": ['
    for i in $(seq 0 $((size - 1))); do printf '%s{"id": "%d", "slots": 1}' "$([ "$i" -eq 0 ] || echo ', ')" "$i"; done
    printf ']}]}\n'
  } >"$pool/resources.json"
  export PENDRAVINE_POOL=$pool
  PENDRAVINE_POOL_RESOURCES=$pool/resources.json
}

pendravine_stop_pool() {
  [ -n "${PENDRAVINE_POOL_STARTED:-}" ] || return 0
  local slot pids=()
  for slot in "$pendravine_pool_dir"/[0-9]*; do
    [ -d "$slot" ] || continue
    pendravine_stop_slot "$slot" &
    pids+=($!)
  done
  wait "${pids[@]}" 2>/dev/null || true
  kill "$PENDRAVINE_POOL_LOCK_PID" 2>/dev/null || true
  wait "$PENDRAVINE_POOL_LOCK_PID" 2>/dev/null || true
  PENDRAVINE_POOL_STARTED=
}
