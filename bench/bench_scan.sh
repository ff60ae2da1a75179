#!/usr/bin/env bash
# Scale of the network scan: generates a lab of 10,000 computers with quillsend-cli, then scans
# it with every collection option and no simulated latency (target: under 60 s wall).
# Usage: bench/bench_scan.sh [BUILD_DIR] [MACHINES]
set -euo pipefail
BUILD="${1:-build/default}"
MACHINES="${2:-10000}"
OUT="$(mktemp -d -t qs-scan-lab.XXXXXX)"
trap 'rm -rf "$OUT"' EXIT
rmdir "$OUT"
"$BUILD/quillsend-cli" lab generate --machines "$MACHINES" --out "$OUT" >/dev/null
QS_BENCH_SCAN_LAB="$OUT" "$BUILD/bench/bench_scan" --benchmark_filter='^BM_NetworkScanAllOptions'
