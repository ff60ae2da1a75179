#!/usr/bin/env bash
# Scale check of the lab backend: generates a 10,000-computer lab with quillsend-cli (target:
# under 60 s), then measures opening it and answering the first call (target: under 1 s)
# with bench_lab. Usage: bench/lab_generate.sh [BUILD_DIR] [MACHINES]
set -euo pipefail
BUILD="${1:-build/default}"
MACHINES="${2:-10000}"
OUT="$(mktemp -d -t qs-scale-lab.XXXXXX)"
trap 'rm -rf "$OUT"' EXIT
rmdir "$OUT"
start=$(date +%s.%N)
"$BUILD/quillsend-cli" lab generate --machines "$MACHINES" --out "$OUT"
end=$(date +%s.%N)
awk -v m="$MACHINES" -v s="$start" -v e="$end" 'BEGIN { printf "lab generate --machines %s: %.1f s (target: under 60 s)\n", m, e - s }'
QS_BENCH_LAB="$OUT" "$BUILD/bench/bench_lab" --benchmark_min_time=0.5
