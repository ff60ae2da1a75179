#!/usr/bin/env bash
# ICMP echo to a /24 inside test namespaces, the live backend beside fping (same time-out,
# every request in flight at once). Needs root. Target: the live sweep within 2x of fping.
# Usage: bench/bench_icmp.sh [BUILD_DIR]
set -euo pipefail
BUILD="${1:-build/default}"
"$BUILD/bench/bench_icmp" --benchmark_filter='^BM_(LiveIcmp|Fping)Sweep'
