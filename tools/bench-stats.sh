#!/usr/bin/env bash
# Benchmarks the statistics collector under Wine (a benchmark, not a test).
#   tools/bench-stats.sh
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

pendravine_setup
wine "$PENDRAVINE_BUILD/bin/stats_bench.exe"
