#!/usr/bin/env bash
# Benchmarks under Wine (measurements, not tests).
#   tools/bench.sh [frame|page|cpu|breakdown|soak|cycles|stats|gpu|retry ...] [--preview | --refusing] [--figures | --menu]
#                  [--coretemp | --hwinfo | --hwinfo-nocard | --webserver | --webserver-nocard] [--mono | --both]
# frame: the frame loop with an empty page and the canvas operations (LCD mode
#        through the emulator; --preview: without an LCD);
# page:  the frames of a scripted minute (collection cycles every 300 ms, a
#        menu round trip, quiet mode, a screenshot) made by the straightforward
#        reference drawing and by the program side by side: mean, median, p99
#        and their ratio; then private bytes and GDI/USER objects after 1,000
#        and 100,000 frames of the program (simulated clock, as fast as it runs);
# cpu:   the applet's CPU share over 60 s (PENDRAVINE_CPU_SECONDS) in LCD mode
#        through the emulator, read from /proc after 5 s of warming up, and
#        its time from process start to the first picture handed to the LCD;
#        --preview: in preview mode with no LCD software (each try of the LCD
#        ends at the registry); --refusing: in preview mode with the LCD
#        software there but refusing (each try goes as far as the init call);
#        --figures: in LCD mode on the More figures page (Cancel in
#        the first second), whose process list is then read every second;
#        --menu: on the audio device list (Menu in the first second);
#        --coretemp, --hwinfo: with made-up Core Temp or HWiNFO figures
#        published beside it (tools/demo's publisher), so the processor
#        panel is read from that source (HWiNFO's with an Intel card, so the
#        graphics panel is drawn too; --hwinfo-nocard without it, as Core
#        Temp's run has no card; --webserver: LibreHardwareMonitor's web
#        server played by the tests' own on port 8085, read by the applet's
#        worker once a second; --webserver-nocard without its card);
#        --mono, --both: a keyboard with the mono LCD instead of the colour
#        one, or one of each (the applet's own mono pages);
# breakdown: side by side for 60 s (PENDRAVINE_CPU_SECONDS) after 5 s of
#        warming up, PENDRAVINE_BREAKDOWN_ROUNDS times (default 2), in LCD mode
#        through the emulator: the applet and an empty LCD loop of the same
#        frame rate (the seven buttons polled, one unchanged picture handed
#        over every 66 ms), each process's share read from /proc and their
#        ratio; beside them the same two loops measured part by part
#        (breakdown_bench: the main thread's processor time per second of
#        each step of the frame and each source of the collector's cycle,
#        with draws and pictures a second); the machine's load before and
#        after; --figures, --menu, --mono, --both and the sources as for cpu (they
#        change the applet's run only: the empty loop is the colour LCD's);
# retry: what one try of the LCD costs, with no LCD software, with a
#        refusing one and with an accepting one; with it, one connection check;
# cycles: the LCD lost and taken again 900 times (PENDRAVINE_CYCLES) over the
#        tests' steerable SDK stand-in: private memory, handles, GDI objects and
#        windows before and after, beside preview windows and LCD connections alone;
# soak:  100,000 frames of the real application on every page (fake clock, as
#        fast as it runs); resources at frame 1,000 and at the end;
# stats: one collection cycle of the statistics collector and the clock text;
#        the More figures page's once-a-second reading with the page hidden (the
#        network every 10 s; median and mean a second) and shown; one read of
#        the hardware monitors' WMI (the system's, and the tests' provider with
#        each of its machines); the web server's read of a real-size tree
#        (about 350 sensors) through WinHTTP from the tests' own server on
#        127.0.0.1, and its parse alone;
# gpu:   one getStats of each GPU reader against the stand-in vendor libraries.
# With no name, all of them.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
pendravine_prefix_name=${PENDRAVINE_RUN_PREFIX:-wineprefix-run}

preview=
figures=
source=
lcds=
benches=()
for arg in "$@"; do
  case "$arg" in
    --preview) preview=1 ;;
    --refusing) preview=refusing ;;
    --figures) figures=1 ;;
    --menu) figures=menu ;;
    --coretemp) source=coretemp ;;
    --hwinfo) source=hwinfo ;;
    --hwinfo-nocard) source=hwinfo-nocard ;;
    --webserver) source=webserver ;;
    --webserver-nocard) source=webserver-nocard ;;
    --mono) lcds=mono ;;
    --both) lcds=both ;;
    frame|page|cpu|breakdown|soak|cycles|stats|gpu|retry) benches+=("$arg") ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done
[ ${#benches[@]} -gt 0 ] || benches=(frame page cpu stats gpu retry)

# Only the benchmark programs asked for (and the libraries they load), with
# the applet, the emulator and the prefix keeper; no test program.
pendravine_build_targets=("${pendravine_applet_targets[@]}")
for bench in "${benches[@]}"; do
  case "$bench" in
    cpu) ;;
    breakdown) pendravine_build_targets+=(breakdown_bench) ;;
    cycles) pendravine_build_targets+=(cycle_bench LcdControlled) ;;
    gpu) pendravine_build_targets+=(gpu_bench NvapiStandIn AdlStandIn AdlStandInToday) ;;
    *) pendravine_build_targets+=("${bench}_bench") ;;
  esac
done

# use_lcd [accept|refusing|none]: the LCD the applet finds (default: by the flags).
use_lcd() {
  local lcd=${1:-}
  [ -n "$lcd" ] || case "$preview" in
    "") lcd=accept ;;
    refusing) lcd=refusing ;;
    *) lcd=none ;;
  esac
  export LCDEMU_MODE=script LCDEMU_INIT=accept
  unset LCDEMU_BUTTONS LCDEMU_CAPTURE_DIR LCDEMU_LOG LCDEMU_REFUSE_TRIES LCDEMU_REFUSE_MS LCDEMU_LOSE_AFTER LCDEMU_LOSE_MS \
    LCDEMU_LCDS LCDEMU_PLUG
  [ -z "$lcds" ] || export LCDEMU_LCDS="$lcds"
  case "$figures" in
    1) export LCDEMU_BUTTONS="cancel@15" ;;
    menu) export LCDEMU_BUTTONS="menu@15" ;;
  esac
  [ "$lcd" != refusing ] || LCDEMU_INIT=refuse
  if [ "$lcd" = none ]; then
    wine reg delete "$pendravine_lcd_key" /f >/dev/null 2>&1 || true
  else
    wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null
  fi
}

mode_name() {
  local with=
  case "$source" in
    coretemp) with=", Core Temp figures" ;;
    hwinfo) with=", HWiNFO figures with a card" ;;
    hwinfo-nocard) with=", HWiNFO figures without a card" ;;
    webserver) with=", LibreHardwareMonitor's web server figures with a card" ;;
    webserver-nocard) with=", LibreHardwareMonitor's web server figures without a card" ;;
  esac
  case "$lcds" in
    mono) with=", mono LCD alone$with" ;;
    both) with=", both LCDs$with" ;;
  esac
  case "$preview" in
    "") case "$figures" in
        1) echo "LCD mode, More figures page$with" ;;
        menu) echo "LCD mode, audio device list$with" ;;
        *) echo "LCD mode$with" ;;
      esac ;;
    refusing) echo "preview mode, LCD software refusing$with" ;;
    *) echo "preview mode, no LCD software$with" ;;
  esac
}

# Clock ticks (user + system) of a Linux process.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# A sensor program's made-up figures, published until stop_source stops them by their pid.
publisher=
start_source() {
  publisher=
  [ -n "$source" ] || return 0
  wine "$PENDRAVINE_BUILD/bin/DemoFigures.exe" --publish "$source" >/dev/null 2>&1 &
  publisher=$!
  pendravine_children+=("$publisher")
  sleep 1
}
stop_source() {
  [ -n "$publisher" ] || return 0
  kill "$publisher" 2>/dev/null || true
  wait "$publisher" 2>/dev/null || true
  publisher=
}

cpu_share() {
  local seconds=${PENDRAVINE_CPU_SECONDS:-60} hz pid server t0 t1 s0 s1
  hz=$(getconf CLK_TCK)
  use_lcd
  export LCDEMU_MODE=script
  local log
  log=$(mktemp)
  export LCDEMU_LOG
  LCDEMU_LOG=$(pendravine_winpath "$log")
  start_source
  # The pid Wine starts with is the applet's own process; only it and the
  # prefix's own server are measured and stopped.
  wine "$PENDRAVINE_BUILD/bin/Pendravine.exe" >/dev/null 2>&1 &
  pid=$!
  pendravine_children+=("$pid")
  server=$(pendravine_wineserver_pid)
  local started=""
  started=$(awk -v boot="$(awk '/^btime/ {print $2}' /proc/stat)" -v hz="$hz" \
    '{ printf "%.3f", boot + $22 / hz }' "/proc/$pid/stat" 2>/dev/null || true)
  sleep 5
  kill -0 "$pid" 2>/dev/null || { echo "the applet did not start"; return 1; }
  [ -n "$server" ] || { echo "no Wine server for $WINEPREFIX"; return 1; }
  t0=$(cpu_ticks "$pid"); s0=$(cpu_ticks "$server")
  sleep "$seconds"
  t1=$(cpu_ticks "$pid"); s1=$(cpu_ticks "$server")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_source
  unset LCDEMU_LOG
  # Log times are milliseconds since 1601; the process start is Linux's.
  awk -v started="$started" '
    / init / && !init { init = $1 }
    / (setBackground|monoSetBackground) frame=[0-9]+ -> 1/ { picture = $1; exit }
    END {
      if (!picture || started == "") { print "first picture: not seen"; exit }
      unix = picture / 1000 - 11644473600
      printf "first picture on the LCD: %.0f ms after the process started (%.0f ms after the LCD was opened)\n",
        (unix - started) * 1000, picture - init }' "$log"
  rm -f "$log"
  awk -v a="$t0" -v b="$t1" -v c="$s0" -v d="$s1" -v hz="$hz" -v s="$seconds" -v mode="$(mode_name)" 'BEGIN {
    printf "applet, %s, %d s: %.2f %% of one core (wineserver %.2f %%)\n", mode, s, (b-a)/hz/s*100, (d-c)/hz/s*100 }'
  echo "measured: the applet's pid $pid, the wineserver's pid $server"
}

# Starts a Wine program in the background; its pid in $started_pid.
start_wine() {
  wine "$@" &
  started_pid=$!
  pendravine_children+=("$started_pid")
}

breakdown() {
  local seconds=${PENDRAVINE_CPU_SECONDS:-60} rounds=${PENDRAVINE_BREAKDOWN_ROUNDS:-2} hz round
  local warmup=5 applet floor probed_applet probed_floor server a0 a1 f0 f1 s0 s1 out
  hz=$(getconf CLK_TCK)
  use_lcd
  start_source
  for round in $(seq 1 "$rounds"); do
    echo "-- round $round of $rounds ($(mode_name)); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    out=$(mktemp -d)
    start_wine "$PENDRAVINE_BUILD/bin/Pendravine.exe" >/dev/null 2>&1
    applet=$started_pid
    start_wine "$PENDRAVINE_BUILD/bin/breakdown_bench.exe" floor "$((seconds + warmup + 5))" --plain >/dev/null 2>&1
    floor=$started_pid
    start_wine "$PENDRAVINE_BUILD/bin/breakdown_bench.exe" applet "$seconds" "$warmup" >"$out/applet" 2>&1
    probed_applet=$started_pid
    start_wine "$PENDRAVINE_BUILD/bin/breakdown_bench.exe" floor "$seconds" "$warmup" >"$out/floor" 2>&1
    probed_floor=$started_pid
    server=$(pendravine_wineserver_pid)
    sleep "$warmup"
    for pid in "$applet" "$floor"; do
      kill -0 "$pid" 2>/dev/null || { echo "a program did not start (pid $pid)"; return 1; }
    done
    a0=$(cpu_ticks "$applet"); f0=$(cpu_ticks "$floor"); s0=$(cpu_ticks "$server")
    sleep "$seconds"
    a1=$(cpu_ticks "$applet"); f1=$(cpu_ticks "$floor"); s1=$(cpu_ticks "$server")
    kill "$applet" 2>/dev/null || true
    wait "$applet" "$floor" "$probed_applet" "$probed_floor" 2>/dev/null || true
    awk -v a="$((a1 - a0))" -v f="$((f1 - f0))" -v s="$((s1 - s0))" -v hz="$hz" -v t="$seconds" -v mode="$(mode_name)" 'BEGIN {
      printf "applet, %s: %.3f %% of one core; empty LCD loop: %.3f %%; ratio %.2f (wineserver, all four: %.2f %%)\n",
        mode, a/hz/t*100, f/hz/t*100, (f > 0 ? a/f : 0), s/hz/t*100 }'
    cat "$out/applet" "$out/floor"
    rm -rf "$out"
    echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  done
  stop_source
}

pendravine_setup
for bench in "${benches[@]}"; do
  echo "== $bench"
  case "$bench" in
    frame) use_lcd; wine "$PENDRAVINE_BUILD/bin/frame_bench.exe" ;;
    page) use_lcd; wine "$PENDRAVINE_BUILD/bin/page_bench.exe" ;;
    cpu) cpu_share ;;
    breakdown) breakdown ;;
    cycles)
      wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdControlled.dll")" /f >/dev/null
      (cd "$PENDRAVINE_BUILD/bin" && wine ./cycle_bench.exe ${PENDRAVINE_CYCLES:-900})
      use_lcd ;;
    soak) use_lcd; wine "$PENDRAVINE_BUILD/bin/soak_bench.exe" ${PENDRAVINE_SOAK_FRAMES:-100000} ;;
    stats) wine "$PENDRAVINE_BUILD/bin/stats_bench.exe" ;;
    gpu) wine "$PENDRAVINE_BUILD/bin/gpu_bench.exe" ;;
    retry)
      use_lcd none; wine "$PENDRAVINE_BUILD/bin/retry_bench.exe" "no LCD software"
      use_lcd refusing; wine "$PENDRAVINE_BUILD/bin/retry_bench.exe" "LCD software refusing"
      use_lcd accept; wine "$PENDRAVINE_BUILD/bin/retry_bench.exe" "LCD software accepting"
      use_lcd ;;
  esac
done
