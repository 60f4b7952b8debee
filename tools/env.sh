# Shared set-up for the run and test commands; sourced, not run.
# Installs what is missing, builds, prepares the private Wine prefix and a
# display, and stops on exit whatever it started. Its parts, each owning
# one concern, are in tools/env/.

set -euo pipefail

PENDRAVINE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PENDRAVINE_BUILD=${PENDRAVINE_BUILD:-$PENDRAVINE_ROOT/build}

for pendravine_part in packages processes sound display wine pool; do
  source "$PENDRAVINE_ROOT/tools/env/$pendravine_part.sh"
done
unset pendravine_part

pendravine_cleanup() {
  # The test runner and the programs first: they use the pool.
  pendravine_end_pids "${pendravine_children[@]}"
  pendravine_children=()
  pendravine_stop_pool
  # End of input ends the program that kept the prefix's services up.
  if [ -n "${PENDRAVINE_KEEPALIVE_FD:-}" ]; then
    exec {PENDRAVINE_KEEPALIVE_FD}>&- || true
    PENDRAVINE_KEEPALIVE_FD=
    if [ -n "${PENDRAVINE_KEEPALIVE_PID:-}" ]; then
      # A Wine program whose server is gone never ends by itself.
      pendravine_await_gone 5 "$PENDRAVINE_KEEPALIVE_PID" || kill -9 "$PENDRAVINE_KEEPALIVE_PID" 2>/dev/null || true
      pendravine_await_gone 5 "$PENDRAVINE_KEEPALIVE_PID" || true
    fi
    rm -rf "${PENDRAVINE_KEEPALIVE_DIR:-}"
  fi
  pendravine_end_wine_session
  if [ -n "${PENDRAVINE_XVFB_PID:-}" ]; then
    pendravine_end_pids "$PENDRAVINE_XVFB_PID"
    PENDRAVINE_XVFB_PID=
  fi
  pendravine_stop_sound
  pendravine_forget_run
}

# Ctrl-C, a closed terminal or a kill: the foreground Wine program has ended
# with the same signal; the EXIT trap then takes down what the run put in
# place, and the script exits non-zero.
pendravine_interrupted() {
  trap - INT TERM HUP PIPE
  echo "Interrupted (SIG$1): stopping what this run started" >&2 || true
  case "$1" in INT) exit 130 ;; HUP) exit 129 ;; PIPE) exit 141 ;; *) exit 143 ;; esac
}

pendravine_setup() {
  trap pendravine_cleanup EXIT
  trap 'pendravine_interrupted INT' INT
  trap 'pendravine_interrupted TERM' TERM
  trap 'pendravine_interrupted HUP' HUP
  # Output into a reader that went away (| head).
  trap 'pendravine_interrupted PIPE' PIPE
  pendravine_end_left_runs
  pendravine_install_packages
  # A test run waits for another one of the clone before it builds: a build
  # would replace programs that the other run's tests are running.
  [ -z "${pendravine_pool_before_build:-}" ] || pendravine_lock_pool
  pendravine_build "${pendravine_build_targets[@]}"
  pendravine_start_display
  # Before Wine starts: its programs find the server in the environment.
  pendravine_start_sound || true
  pendravine_prepare_wine
  # Only when no other script of this clone, and so no demonstration, is in the prefix.
  [ -z "$PENDRAVINE_FIRST_IN_PREFIX" ] || pendravine_remove_demo_leftovers
}
