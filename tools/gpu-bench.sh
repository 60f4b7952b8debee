#!/usr/bin/env bash
# Benchmarks one getStats of each GPU reader under Wine, against the stand-in
# vendor libraries (a benchmark, not a test).
#   tools/gpu-bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

pendravine_setup
wine "$PENDRAVINE_BUILD/bin/gpu_bench.exe"
