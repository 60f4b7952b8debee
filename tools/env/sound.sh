# Sound: the private sound server of a run (PipeWire's, the installed
# PulseAudio or PulseAudio unpacked into the build folder), with made-up
# devices only, in a folder of its own under /tmp; never the session's.
# Sourced by tools/env.sh.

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
