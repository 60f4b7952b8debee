# Packages and the build: what the set-up installs with apt when it is
# missing (never removing anything), and the CMake build of what a script
# runs. Sourced by tools/env.sh.

pendravine_packages=(
  cmake make
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64
  xvfb x11-utils fonts-liberation fonts-crosextra-carlito googletest
  nsis nlohmann-json3-dev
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

pendravine_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

# The packages an "apt-get -s" plan (on standard input) would remove; an
# install that removes anything is not made.
pendravine_planned_removals() {
  sed -n 's/^Remv \([^ ]*\) .*/\1/p'
}

# pendravine_install [apt-get install options] packages...: only when the
# install removes nothing (a desktop's sound system among them).
pendravine_install() {
  local options=() plan removed
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] || return 0
  plan=$(apt-get -s install "${options[@]}" "$@" 2>&1) || { echo "$plan" >&2; return 1; }
  removed=$(pendravine_planned_removals <<<"$plan" | tr '\n' ' ')
  if [ -n "$removed" ]; then
    echo "Not installing $*: it would remove ${removed% }. Install them by hand if that is what you want." >&2
    return 1
  fi
  pendravine_apt_get install -y -qq "${options[@]}" "$@"
}

pendravine_install_packages() {
  local missing sound
  mapfile -t missing < <(pendravine_missing_packages "${pendravine_packages[@]}")
  mapfile -t sound < <(pendravine_missing_packages $(pendravine_sound_packages "$(pendravine_sound_plan $(pendravine_sound_facts))"))
  [ ${#missing[@]} -eq 0 ] && [ ${#sound[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]} ${sound[*]}"
  pendravine_apt_get update -qq
  pendravine_install "${missing[@]}"
  # Client tools and libraries only, nothing they recommend.
  pendravine_install --no-install-recommends "${sound[@]}"
}

# What pendravine_setup builds: everything (tools/test.sh), or what the
# script runs, set before the set-up (run.sh, bench.sh, screenshots.sh), so
# that a first run builds no test program it does not start.
pendravine_build_targets=()

# The pieces every script runs: the applet, the LCD emulator, the prefix keeper.
pendravine_applet_targets=(Pendravine LcdEmulator PrefixKeeper)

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
