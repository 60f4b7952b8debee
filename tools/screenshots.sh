#!/usr/bin/env bash
# Makes the README's pictures again from the emulator's captured frames:
# the statistics page of the demonstration (tools/run.sh --demo), the second
# statistics page, the audio device page and the options page, as docs/*.png.
#   tools/screenshots.sh [--hwinfo]
# --hwinfo: only the statistics page of the HWiNFO demonstration
#           (tools/run.sh --demo-hwinfo), as docs/statistics-hwinfo.png.
# PENDRAVINE_SCREENSHOT_FRAME: frame of the statistics picture (default
# 1100, about 75 s in, when the history graphs are nearly full).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
pendravine_prefix_name=${PENDRAVINE_RUN_PREFIX:-wineprefix-run}
# The applet, the emulator and the demonstration's pieces; no test program.
pendravine_build_targets=("${pendravine_applet_targets[@]}" DemoFigures)

demo_flags=()
shots_wanted="statistics more-figures audio-devices options"
case "${1:-}" in
  --hwinfo) demo_flags=(--hwinfo); shots_wanted="statistics-hwinfo" ;;
  "") ;;
  *) echo "unknown argument: $1" >&2; exit 2 ;;
esac

pendravine_packages+=(imagemagick)
pendravine_setup

docs="$PENDRAVINE_ROOT/docs"
frames=$(mktemp -d)
trap 'rm -rf "$frames"; pendravine_cleanup' EXIT

# The statistics page at frame S; Cancel slides the More figures page in, which
# has then shown its figures for ten seconds, and Cancel again out; Menu
# slides the device list in (ten frames), Right the options page; then
# Down, Down to Exit Applet and OK.
s=${PENDRAVINE_SCREENSHOT_FRAME:-1100}
figures=$((s + 155)) devices=$((s + 185)) options=$((s + 210))
export LCDEMU_MODE=script
export LCDEMU_BUTTONS="cancel@$((s + 5)), cancel@$((s + 160)), menu@$((s + 175)), right@$((s + 195)), down@$((s + 220)), down@$((s + 222)), ok@$((s + 224))"
export LCDEMU_CAPTURE_DIR
LCDEMU_CAPTURE_DIR=$(pendravine_winpath "$frames")
unset LCDEMU_INIT LCDEMU_LOG LCDEMU_REPEAT LCDEMU_CAPTURE_LIMIT LCDEMU_REFUSE_TRIES LCDEMU_REFUSE_MS
wine reg add "$pendravine_lcd_key" /ve /d "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/LcdEmulator.dll")" /f >/dev/null

frame_file() { printf '%s/frame-%06d.bgra' "$frames" "$1"; }

echo "Running the demonstration for about $((s * 66 / 1000 + 25)) s"
PENDRAVINE_DEMO_STARTED=1
# As in run.sh --demo: the copy's made-up network counters before Wine's.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;iphlpapi=n,b"
wine "$PENDRAVINE_BUILD/bin/DemoFigures.exe" "${demo_flags[@]}" "$(pendravine_winpath "$PENDRAVINE_BUILD/bin/Pendravine.exe")" &
applet=$!
pendravine_children+=("$applet")
# Each frame is 300 KB: keep only the ones we want.
while kill -0 "$applet" 2>/dev/null; do
  for f in "$frames"/frame-*.bgra; do
    [ -e "$f" ] || continue
    n=${f##*/frame-}; n=$((10#${n%.bgra}))
    case "$n" in "$s"|"$figures"|"$devices"|"$options") ;; *) [ "$n" -ge "$s" ] || rm -f "$f" ;; esac
  done
  sleep 2
done
status=0
wait "$applet" || status=$?
[ "$status" -eq 0 ] || { echo "The applet exited with code $status" >&2; exit 1; }

mkdir -p "$docs"
for shot in "statistics:$s" "statistics-hwinfo:$s" "more-figures:$figures" "audio-devices:$devices" "options:$options"; do
  name=${shot%%:*} file=$(frame_file "${shot#*:}")
  [[ " $shots_wanted " == *" $name "* ]] || continue
  [ -f "$file" ] || { echo "No frame ${shot#*:} was captured" >&2; exit 1; }
  # No time stamps in the file, so an unchanged picture makes an unchanged file.
  convert -size 320x240 -depth 8 "bgra:$file" -alpha off -strip -define png:compression-level=9 \
    "png:$docs/$name.png"
  echo "docs/$name.png"
done
