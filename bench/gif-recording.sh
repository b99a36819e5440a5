#!/usr/bin/env bash
# The GIF recorder on the spinning demo: 700 frames of the picture turning
# face-on and spinning (the keys x x 64*Up wait:700, recorded headless), the
# GIF's size beside gifsicle -O3 of the same GIF, and the frames a second of the
# whole headless run that records it, beside the same run recording raw frames.
#
#   bench/gif-recording.sh [BUILD_DIR]     (default: build, as ./dev build makes it)
#
# Each run is timed RUNS times (default 5) and the fastest kept. gifsicle
# optimises from the decoded frames, so its figure does not depend on how this
# GIF was encoded; but it is allowed what the recorder is not: it reorders the
# global colour table (the frequent colours first, so their codes are narrow)
# and takes two indices of one colour as the same pixel (the VGA palette's
# blacks), so the indices it gives back are not the frame's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
program=$build/app/tumbleton
command -v gifsicle >/dev/null || { echo "gif-recording.sh: needs gifsicle" >&2; exit 2; }
[ -x "$program" ] || { echo "gif-recording.sh: no $program (./dev build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x x 64*Up wait:700' >"$work/spin.keys"

# The fastest of the runs, in seconds.
fastest() {
    local best=""
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$program" --platform headless --keys "$work/spin.keys" --record "$1" >/dev/null
        end=$(date +%s%N)
        local took=$((end - start))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

gif_ns=$(fastest "$work/spin.gif")
raw_ns=$(fastest "$work/spin.raw")
frames=$(($(stat -c %s "$work/spin.raw") / 64000))
gifsicle -O3 "$work/spin.gif" -o "$work/spin-O3.gif"
size=$(stat -c %s "$work/spin.gif")
o3=$(stat -c %s "$work/spin-O3.gif")
awk -v f="$frames" -v s="$size" -v o="$o3" -v g="$gif_ns" -v r="$raw_ns" 'BEGIN {
    printf "frames                          %d\n", f
    printf "GIF bytes                       %d\n", s
    printf "gifsicle -O3 of it              %d\n", o
    printf "size / gifsicle -O3             %.3f x\n", s / o
    printf "headless run recording GIF      %.0f frames a second (%.3f s)\n", f / (g / 1e9), g / 1e9
    printf "headless run recording raw      %.0f frames a second (%.3f s)\n", f / (r / 1e9), r / 1e9
}'
