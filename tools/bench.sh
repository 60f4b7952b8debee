#!/usr/bin/env bash
# Benchmarks under Wine: frame-loop overhead and the canvas operations.
#   tools/bench.sh [--preview]
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

pendravine_setup
export LCDEMU_MODE=script LCDEMU_INIT=accept
unset LCDEMU_BUTTONS LCDEMU_CAPTURE_DIR LCDEMU_LOG
if [ "${1:-}" = "--preview" ]; then
  wine reg delete "$pendravine_lcd_key" /f >/dev/null 2>&1 || true
else
  wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null
fi
wine "$PENDRAVINE_BUILD/bin/frame_bench.exe"
