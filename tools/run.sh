#!/usr/bin/env bash
# Builds the applet and runs it in the LCD emulator window.
#   tools/run.sh [--preview] [applet arguments...]
# --preview: no LCD, so the applet shows its preview window and tray icon.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

preview=
if [ "${1:-}" = "--preview" ]; then
  preview=1
  shift
fi

pendravine_setup
unset LCDEMU_MODE LCDEMU_INIT LCDEMU_BUTTONS LCDEMU_CAPTURE_DIR LCDEMU_LOG
if [ -n "$preview" ]; then
  wine reg delete "$pendravine_lcd_key" /f >/dev/null 2>&1 || true
else
  wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null
fi
status=0
wine "$PENDRAVINE_BUILD/bin/Pendravine.exe" "$@" || status=$?
echo "Pendravine exited with code $status"
exit "$status"
