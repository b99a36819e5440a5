#!/usr/bin/env bash
# The frame core as WebAssembly (the web page's build, under Node) against the
# native build, on bench/'s face-on and tilted views: bench/frame_time.cpp built
# both ways, run in turn ROUNDS times (default 5); the medians and their ratio
# (goal: at most 2 x).
#     bench/wasm-core.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
export NODE_PATH=/usr/share/nodejs
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTUMBLETON_BENCH=ON >/dev/null
cmake --build build-bench --target tumbleton_frame_time >/dev/null
emcmake cmake -S . -B build-web-cmake -G Ninja -DTUMBLETON_WEB_DIR="$PWD/build-web" >/dev/null 2>&1 ||
    { echo "wasm-core: emcmake failed (is emscripten installed?)" >&2; exit 1; }
cmake --build build-web-cmake --target tumbleton_frame_time >/dev/null

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((i = 0; i < rounds; i++)); do
    ./build-bench/bench/tumbleton_frame_time | sed 's/^/native /' >>"$results"
    node build-web-cmake/bench/wasm/tumbleton_frame_time.js | sed 's/^/wasm /' >>"$results"
done
median() {   # median KIND VIEW
    awk -v k="$1" -v v="$2" '$1 == k && $2 == v { print $3 }' "$results" | sort -n |
        awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
printf '%-8s %12s %12s %8s\n' view native_ns wasm_ns ratio
for view in face_on tilted; do
    n=$(median native "$view")
    w=$(median wasm "$view")
    awk -v v="$view" -v n="$n" -v w="$w" 'BEGIN { printf "%-8s %12s %12s %7.2fx  (goal <= 2)\n", v, n, w, w / n }'
done
