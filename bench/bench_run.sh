#!/usr/bin/env bash
# Scale of an action run. Generates a lab of 10,000 computers with quillsend-cli, runs a create
# run over it with 30 workers and no waits (targets: under 60 s, peak memory under 1 GiB), then
# a create run over 1,000 identical computers with latency on every call (target: within 10 %
# of the ideal). Each benchmark runs in a process of its own so its peak memory is its own.
# Usage: bench/bench_run.sh [BUILD_DIR] [MACHINES]
set -euo pipefail
BUILD="${1:-build/default}"
MACHINES="${2:-10000}"
OUT="$(mktemp -d -t qs-run-lab.XXXXXX)"
trap 'rm -rf "$OUT"' EXIT
rmdir "$OUT"
"$BUILD/quillsend-cli" lab generate --machines "$MACHINES" --out "$OUT" >/dev/null
QS_BENCH_RUN_LAB="$OUT" "$BUILD/bench/bench_run" --benchmark_filter='^BM_CreateRun/'
"$BUILD/bench/bench_run" --benchmark_filter='^BM_CreateRunWithLatency/'
