#!/usr/bin/env bash
# Builds the applet and runs it in the LCD emulator window.
#   tools/run.sh [--mono | --both] [--preview | --late-lcd SECONDS] [--lose-lcd FRAME SECONDS]
#                [--demo | --demo-hwinfo] [applet arguments...]
# --mono:    a keyboard with the 160 x 43 mono LCD instead of the colour one:
#            the picture at four times its size, its four buttons on keys 1-4.
# --both:    a colour and a mono keyboard at once, in one emulator window.
# --preview: no LCD, so the applet shows its preview window and tray icon.
# --late-lcd: the LCD comes up SECONDS after the applet, as when the keyboard's
#             software starts later; until then the applet is in preview mode.
# --lose-lcd: the LCD's connection goes after FRAME (about 15 a second) and
#             is refused for SECONDS, as when the keyboard's software restarts;
#             meanwhile the applet is in preview mode, with its tray icon.
# --demo:    made-up Core Temp and graphics card figures that drift slowly,
#            so every panel shows something; without it, this machine's own.
# --demo-hwinfo: the same with made-up HWiNFO figures instead of Core Temp's
#            and NVIDIA's: an AMD processor and an Intel card that no vendor
#            library reads, which the applet takes from HWiNFO.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
pendravine_prefix_name=${PENDRAVINE_RUN_PREFIX:-wineprefix-run}

preview=
lcds=
late_ms=
lose_after=
lose_ms=
demo=
while [ $# -gt 0 ]; do
  case "$1" in
    --preview) preview=1 ;;
    --mono) lcds=mono ;;
    --both) lcds=both ;;
    --late-lcd)
      [[ "${2:-}" =~ ^[0-9]{1,6}$ ]] || { echo "--late-lcd wants a number of seconds" >&2; exit 2; }
      late_ms=$((10#$2 * 1000))
      shift
      ;;
    --lose-lcd)
      [[ "${2:-}" =~ ^[0-9]{1,9}$ && "${3:-}" =~ ^[0-9]{1,6}$ ]] ||
        { echo "--lose-lcd wants a frame number and a number of seconds" >&2; exit 2; }
      lose_after=$((10#$2))
      lose_ms=$((10#$3 * 1000))
      shift 2
      ;;
    --demo) demo=1 ;;
    --demo-hwinfo) demo=hwinfo ;;
    *) break ;;
  esac
  shift
done

# The applet, the emulator and, for --demo, the demonstration's pieces; no test program.
pendravine_build_targets=("${pendravine_applet_targets[@]}")
[ -z "$demo" ] || pendravine_build_targets+=(DemoFigures)
pendravine_setup
unset LCDEMU_MODE LCDEMU_INIT LCDEMU_BUTTONS LCDEMU_CAPTURE_DIR LCDEMU_LOG LCDEMU_REFUSE_TRIES LCDEMU_REFUSE_MS \
  LCDEMU_LOSE_AFTER LCDEMU_LOSE_MS LCDEMU_LCDS LCDEMU_PLUG
[ -z "$lcds" ] || export LCDEMU_LCDS="$lcds"
[ -z "$late_ms" ] || export LCDEMU_REFUSE_MS="$late_ms"
[ -z "$lose_after" ] || export LCDEMU_LOSE_AFTER="$lose_after" LCDEMU_LOSE_MS="$lose_ms"
if [ -n "$preview" ]; then
  wine reg delete "$pendravine_lcd_key" /f >/dev/null 2>&1 || true
else
  wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null
fi
program=("$PENDRAVINE_BUILD/bin/Pendravine.exe")
if [ -n "$demo" ]; then
  program=("$PENDRAVINE_BUILD/bin/DemoFigures.exe")
  [ "$demo" != hwinfo ] || program+=(--hwinfo)
  program+=("$(pendravine_winpath "$PENDRAVINE_BUILD/bin/Pendravine.exe")")
fi
[ -z "$demo" ] || PENDRAVINE_DEMO_STARTED=1
# The demonstration's copy of the applet takes the made-up network counters
# beside it before Wine's own library; every other program finds none there.
[ -z "$demo" ] || export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;iphlpapi=n,b"
status=0
pendravine_wine "${program[@]}" "$@" || status=$?
echo "Pendravine exited with code $status"
exit "$status"
