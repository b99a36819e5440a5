#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 and runs each one for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/. Fails on any finding
# (a crash, a sanitizer report, a broken check, a hang or a memory blow-up) and
# leaves the input in build-fuzz/findings/; copy it to tests/fuzz_regressions/<target>/
# so that ctest replays it from then on.
#
#   fuzz/run-all.sh [TARGET...]     every target, or only those named
#   FUZZ_SECONDS=60                 seconds per target (default 60)
#   FUZZ_BUILD_DIR=build-fuzz       where to build and keep the grown corpora
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
all_targets=(raster pipeline key_script settings terminal_input)
if [ $# -gt 0 ]; then targets=("$@"); else targets=("${all_targets[@]}"); fi

case "$seconds" in
''|*[!0-9]*) echo "run-all.sh: FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2; exit 2 ;;
esac
for t in "${targets[@]}"; do
    if [[ ! " ${all_targets[*]} " == *" $t "* ]]; then
        echo "run-all.sh: no fuzz target '$t' (there are: ${all_targets[*]})" >&2
        exit 2
    fi
done

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" >"$build/build.log" 2>&1 || {
    tail -n 40 "$build/build.log" >&2
    echo "run-all.sh: the fuzz targets did not build; the whole log is $build/build.log" >&2
    exit 1
}

# Inputs longer than this add nothing a shorter one cannot reach.
max_len() {
    case "$1" in
    raster) echo 2048 ;;
    pipeline) echo 1024 ;;
    key_script) echo 4096 ;;
    settings) echo 4096 ;;
    terminal_input) echo 16384 ;;
    esac
}

mkdir -p "$build/findings"
failed=()
printf '%-15s %12s %14s  %s\n' target "exec/s" executions result
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"   # grows from run to run; the seeds stay as committed
    log="$build/logs/$t.log"
    mkdir -p "$corpus" "$(dirname "$log")"
    options=(-max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048
             -print_final_stats=1 -artifact_prefix="$build/findings/$t-")
    [ -f "$root/fuzz/$t.dict" ] && options+=(-dict="$root/fuzz/$t.dict")
    status=0
    "$build/fuzz_$t" "${options[@]}" "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        result="no finding in ${seconds} s ($(grep -m1 -o 'Seed: [0-9]*' "$log" || true))"
    else
        result="FINDING (exit $status), log: $log"
        failed+=("$t")
    fi
    printf '%-15s %12s %14s  %s\n' "$t" "${rate:-?}" "${executions:-?}" "$result"
done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
    for t in "${failed[@]}"; do
        echo "== $t" >&2
        grep -E 'ERROR|fuzz check failed|SUMMARY|runtime error|Test unit written' "$build/logs/$t.log" >&2 || \
            tail -n 30 "$build/logs/$t.log" >&2
    done
    echo "run-all.sh: findings in: ${failed[*]}; inputs in $build/findings/" >&2
    exit 1
fi
