#!/usr/bin/env bash
# Builds the applet and runs it in the LCD emulator window.
#   tools/run.sh [--preview | --late-lcd SECONDS] [applet arguments...]
# --preview: no LCD, so the applet shows its preview window and tray icon.
# --late-lcd: the LCD comes up SECONDS after the applet, as when the keyboard's
#             software starts later; until then the applet is in preview mode.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

preview=
late_ms=
case "${1:-}" in
  --preview)
    preview=1
    shift
    ;;
  --late-lcd)
    [[ "${2:-}" =~ ^[0-9]{1,6}$ ]] || { echo "--late-lcd wants a number of seconds" >&2; exit 2; }
    late_ms=$((10#$2 * 1000))
    shift 2
    ;;
esac

pendravine_setup
unset LCDEMU_MODE LCDEMU_INIT LCDEMU_BUTTONS LCDEMU_CAPTURE_DIR LCDEMU_LOG LCDEMU_REFUSE_TRIES LCDEMU_REFUSE_MS
[ -z "$late_ms" ] || export LCDEMU_REFUSE_MS="$late_ms"
if [ -n "$preview" ]; then
  wine reg delete "$pendravine_lcd_key" /f >/dev/null 2>&1 || true
else
  wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null
fi
status=0
wine "$PENDRAVINE_BUILD/bin/Pendravine.exe" "$@" || status=$?
echo "Pendravine exited with code $status"
exit "$status"
