#!/usr/bin/env bash
# Benchmarks under Wine (measurements, not tests).
#   tools/bench.sh [frame|stats|gpu ...] [--preview]
# frame: the frame loop with an empty page and the canvas operations (LCD mode
#        through the emulator; --preview: without an LCD);
# stats: one collection cycle of the statistics collector and the clock text;
# gpu:   one getStats of each GPU reader against the stand-in vendor libraries.
# With no name, all three.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

preview=
benches=()
for arg in "$@"; do
  case "$arg" in
    --preview) preview=1 ;;
    frame|stats|gpu) benches+=("$arg") ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done
[ ${#benches[@]} -gt 0 ] || benches=(frame stats gpu)

pendravine_setup
for bench in "${benches[@]}"; do
  echo "== $bench"
  case "$bench" in
    frame)
      export LCDEMU_MODE=script LCDEMU_INIT=accept
      unset LCDEMU_BUTTONS LCDEMU_CAPTURE_DIR LCDEMU_LOG
      if [ -n "$preview" ]; then
        wine reg delete "$pendravine_lcd_key" /f >/dev/null 2>&1 || true
      else
        wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null
      fi
      wine "$PENDRAVINE_BUILD/bin/frame_bench.exe"
      ;;
    stats) wine "$PENDRAVINE_BUILD/bin/stats_bench.exe" ;;
    gpu) wine "$PENDRAVINE_BUILD/bin/gpu_bench.exe" ;;
  esac
done
