#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs the frame core's
# benchmarks, five repetitions each; the ratios to the goals follow the table.
#     bench/run-core.sh [extra Google Benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUMBLETON_BENCH=ON >/dev/null
cmake --build build-bench --target tumbleton_bench >/dev/null
exec ./build-bench/bench/tumbleton_bench --benchmark_repetitions=5 "$@"
