#!/usr/bin/env bash
# Builds everything and runs every test under Wine; exits non-zero on any failure.
#   tools/test.sh [ctest arguments...]
# Each test program runs in a prefix of its own, as many at once as there are
# cores (the pool of tools/env.sh).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# The pool first: a second run of the clone waits for the first before it
# builds anything.
pendravine_pool_before_build=1
pendravine_setup
pendravine_start_pool
status=0
# In the background, so that the clean-up finds it by its pid (and a later
# run, should this one be killed outright).
ctest --test-dir "$PENDRAVINE_BUILD" --output-on-failure -j"$(pendravine_pool_size)" --timeout 300 \
  --resource-spec-file "$PENDRAVINE_POOL_RESOURCES" "$@" <&0 &
pendravine_children+=($!)
pendravine_record "$!" ctest
wait "$!" || status=$?
exit "$status"
