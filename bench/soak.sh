#!/usr/bin/env bash
# Soak: the headless program, built with AddressSanitizer and UndefinedBehavior-
# Sanitizer, plays a random key script (seeded, no Esc) for a million frames.
# It must end by itself with status 0 and no sanitizer report, and its resident
# memory at the end must be no larger than after the first 1,000 frames.
#
#   bench/soak.sh
#   SOAK_FRAMES=1000000   frames to run
#   SOAK_SEED=N           the random keys (default: a fresh seed, printed)
#   SOAK_BUILD_DIR=DIR    the sanitizer build to use (default build-sanitize)
#
# The frames are recorded into a pipe that this script drains: the program can
# run no further ahead than the pipe holds, so the memory samples are taken at
# known frames without a clock. Not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${SOAK_FRAMES:-1000000}
seed=${SOAK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
build=${SOAK_BUILD_DIR:-$root/build-sanitize}
early=1000
frame_bytes=64000

for value in "$frames" "$seed"; do
    case "$value" in
    ''|*[!0-9]*) echo "soak.sh: SOAK_FRAMES and SOAK_SEED must be whole numbers, not '$value'" >&2; exit 2 ;;
    esac
done
if [ "$frames" -lt $((early + 100)) ]; then
    echo "soak.sh: SOAK_FRAMES must be at least $((early + 100))" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DTUMBLETON_SANITIZE=ON >/dev/null
cmake --build "$build" --target tumbleton >/dev/null
program="$build/app/tumbleton"

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Two keys for the start-up waits, then random keys, each followed by a wait of
# 1 to 9 frames, until the waits add up to the frames asked for. Every key of the
# table but Esc, a few that do nothing, extended keys, now and then a burst
# (N*KEY) that queues keys for the frames after it, and raw codes but 0 and 27:
# a lone 0 makes the program read the next key at once, which lets time jump to
# it without frames, and the run would end short of the frames asked for.
awk -v seed="$seed" -v frames="$frames" 'BEGIN {
    srand(seed)
    ESC = 27   # would end the run
    n = split("0 1 2 3 4 5 6 7 8 9 . * + - Up Down Left Right Home End PgUp PgDn Ins Del Center F1 F12 x Space Enter", keys, " ")
    printf "x x\n"
    left = frames
    while (left > 0) {
        key = keys[int(rand() * n) + 1]
        r = rand()
        if (r < 0.02) {
            key = int(rand() * 8 + 2) "*" key
        } else if (r < 0.04) {
            code = int(rand() * 255) + 1
            if (code == ESC) code = ESC + 1
            key = "#" code
        }
        wait = int(rand() * 9) + 1
        if (wait > left) wait = left
        left -= wait
        printf "%s wait:%d\n", key, wait
    }
}' >"$work/keys"

echo "soak: $frames frames, seed $seed, $(wc -l <"$work/keys") script lines, $program"
mkfifo "$work/frames"
start=$(date +%s.%N)
"$program" --platform headless --keys "$work/keys" --record "$work/frames" >"$work/out" 2>"$work/err" &
pid=$!
exec 3<"$work/frames"

rss_kib() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"
}
read_frames() {
    dd bs=$frame_bytes count="$1" iflag=fullblock status=none <&3 >/dev/null
}

read_frames "$early"
rss_early=$(rss_kib)
read_frames $((frames - early - 10))
rss_end=$(rss_kib 2>/dev/null || true)
if [ -z "$rss_end" ]; then
    echo "soak: FAILED: the program ended before frame $((frames - 10)) (seed $seed)" >&2
    exit 1
fi
cat <&3 >/dev/null
exec 3<&-
status=0
wait "$pid" || status=$?
pid=
end=$(date +%s.%N)

if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
    echo "soak: FAILED with status $status (seed $seed)" >&2
    head -n 40 "$work/err" >&2
    exit 1
fi
awk -v s="$start" -v e="$end" -v f="$frames" -v a="$rss_early" -v b="$rss_end" 'BEGIN {
    printf "soak: %d frames in %.1f s, %.0f frames/s under ASan+UBSan\n", f, e - s, f / (e - s)
    printf "soak: resident memory %d KiB after %d frames, %d KiB at frame %d (%+d KiB)\n", a, 1000, b, f - 10, b - a
}'
if [ "$rss_end" -gt "$rss_early" ]; then
    echo "soak: FAILED: resident memory grew (seed $seed)" >&2
    exit 1
fi
echo "soak: passed"
