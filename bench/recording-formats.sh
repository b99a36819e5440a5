#!/usr/bin/env bash
# The recorder's formats: how fast the headless program records 700 frames
# of the demo spinning face-on, on one core, as a multiple of real time (the
# program shows 70.086 frames a second), and how large each file is beside the
# GIF of the same frames.
#
#   bench/recording-formats.sh      after ./dev build
#   VIDEO_BUILD_DIR=DIR              another build (default build)
#   VIDEO_CORE=N                     the core to run on (default 1)
#
# The time is the process's own CPU time (user + system), so other load on the
# machine changes it little; each format is run three times and the fastest kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VIDEO_BUILD_DIR:-$root/build}
core=${VIDEO_CORE:-1}
program=$build/app/tumbleton
[ -x "$program" ] || { echo "recording-formats.sh: no $program; run ./dev build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frames=700
# Past the two waits the grid is turned face-on (64 Up, read one a frame) while
# the demo spins it; the trailing wait makes the run 700 frames in all.
printf 'x x\n64*Up\nwait:%d\n' "$frames" > "$work/spin.keys"

cpu_seconds() {   # cpu_seconds FILE: the best of three runs' user + system time
    local best=
    for _ in 1 2 3; do
        local t
        t=$( { /usr/bin/time -f '%U %S' taskset -c "$core" "$program" --platform headless \
                 --keys "$work/spin.keys" --record "$1" >/dev/null; } 2>&1 | tail -n 1 |
             awk '{print $1 + $2}')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$t; fi
    done
    echo "$best"
}

printf '%-6s %10s %10s %14s %12s\n' format bytes 'cpu s' 'frames/s' 'x real time'
for suffix in gif apng mp4 webm; do
    out=$work/spin.$suffix
    seconds=$(cpu_seconds "$out")
    bytes=$(stat -c %s "$out")
    awk -v s="$suffix" -v b="$bytes" -v t="$seconds" -v n="$frames" \
        'BEGIN {fps = n / t; printf "%-6s %10d %10.2f %14.0f %12.1f\n", s, b, t, fps, fps / (125875 / 1796)}'
done
echo "(one core: taskset -c $core; WebM's VP9 shares its rows among up to 8 threads, so it is not held to one)"
