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
  xvfb x11-utils fonts-liberation googletest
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

pendravine_install_packages() {
  local missing=() pkg
  for pkg in "${pendravine_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  pendravine_apt_get update -qq
  pendravine_apt_get install -y -qq "${missing[@]}"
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
  # End of input ends the program that kept the prefix's services up.
  if [ -n "${PENDRAVINE_KEEPALIVE_FD:-}" ]; then
    exec {PENDRAVINE_KEEPALIVE_FD}>&- || true
    rm -rf "${PENDRAVINE_KEEPALIVE_DIR:-}"
  fi
  if [ -n "${PENDRAVINE_STARTED_WINESERVER:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ -n "${PENDRAVINE_XVFB_PID:-}" ]; then
    kill "$PENDRAVINE_XVFB_PID" 2>/dev/null || true
    wait "$PENDRAVINE_XVFB_PID" 2>/dev/null || true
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
  # A crash ends the crashed program at once: Wine's own debugger would
  # inherit the program's output pipe and, when it hangs on a program that is
  # exiting, keep the test runner waiting for the pipe until its timeout. The
  # crash still fails the test through the program's exit code.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'cmd.exe /c exit' /f \
    >/dev/null 2>&1
  # One wineserver for the whole run keeps each Wine start well under a second.
  wineserver -p 2>/dev/null || true
  # Start the prefix's background processes now, detached from our pipes:
  # started by a test instead, they would inherit its output pipe and keep
  # the runner waiting for it to close. Wine ends them soon after its last
  # program ends, so one program with a window waits on its input for the
  # whole run.
  PENDRAVINE_KEEPALIVE_DIR=$(mktemp -d)
  mkfifo "$PENDRAVINE_KEEPALIVE_DIR/input"
  wine "$PENDRAVINE_BUILD/bin/PrefixKeeper.exe" <"$PENDRAVINE_KEEPALIVE_DIR/input" >/dev/null 2>&1 &
  exec {PENDRAVINE_KEEPALIVE_FD}>"$PENDRAVINE_KEEPALIVE_DIR/input"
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
