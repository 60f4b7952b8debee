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
  xvfb fonts-liberation googletest
  nsis
)

pendravine_install_packages() {
  local missing=() pkg
  for pkg in "${pendravine_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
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

pendravine_cleanup() {
  if [ -n "${PENDRAVINE_STARTED_WINESERVER:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ -n "${PENDRAVINE_XVFB_PID:-}" ]; then
    kill "$PENDRAVINE_XVFB_PID" 2>/dev/null || true
    wait "$PENDRAVINE_XVFB_PID" 2>/dev/null || true
  fi
}

pendravine_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local fdfile
  fdfile=$(mktemp)
  # -displayfd picks a free display number and reports it.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  PENDRAVINE_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; rm -f "$fdfile"; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

pendravine_prepare_wine() {
  export WINEPREFIX="$PENDRAVINE_BUILD/wineprefix"
  export WINEDEBUG=-all
  export WINEARCH=win64
  export LC_ALL=C.UTF-8
  # No Mono or Gecko; and no Linux menu entries for shortcuts made in the prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ ! -f "$WINEPREFIX/.pendravine-ready" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
    # A crashing test must fail, not wait on a crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.pendravine-ready"
  fi
  # Xvfb has no window manager, and Wine waits for one whenever a window
  # hides (seconds per message box); on a real desktop the manager stays.
  if [ -n "${PENDRAVINE_XVFB_PID:-}" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  else
    wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
  fi
  # One wineserver for the whole run keeps each Wine start well under a second.
  wineserver -p 2>/dev/null || true
  # Start the prefix's background processes now, detached from our pipes:
  # started by a test instead, they would inherit its output pipe and keep
  # the runner waiting for it to close.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  PENDRAVINE_STARTED_WINESERVER=1
}

# Path of a build file as Windows sees it.
pendravine_winpath() {
  winepath -w "$1" 2>/dev/null
}

pendravine_lcd_key='HKLM\SOFTWARE\Classes\CLSID\{D0E790A5-01A7-49AE-AE0B-E986BDD0C21B}\ServerBinary'

pendravine_setup() {
  trap pendravine_cleanup EXIT
  pendravine_install_packages
  pendravine_build
  pendravine_start_display
  pendravine_prepare_wine
}
