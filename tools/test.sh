#!/usr/bin/env bash
# Builds everything and runs every test under Wine; exits non-zero on any failure.
#   tools/test.sh [ctest arguments...]
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

pendravine_setup
status=0
ctest --test-dir "$PENDRAVINE_BUILD" --output-on-failure -j"$(nproc)" --timeout 300 "$@" || status=$?
exit "$status"
