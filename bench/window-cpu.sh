#!/usr/bin/env bash
# CPU cost of the window demo against the floor, a minimal SDL program that only
# uploads one 320 x 200 texture and presents it at 70 Hz. Both run for 10 s in
# the same window size under a private Xvfb; the figure is utime + stime of the
# whole process (every thread) over the interval, in percent of one core.
#
#   bench/window-cpu.sh [BUILD_DIR]     (default: build, as ./dev build makes it)
#
# Goal: the demo costs at most 1.2 x the minimal program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${WINDOW_CPU_SECONDS:-10}
settle=2
tumbleton=$build/app/tumbleton
minimal=$build/bench/sdl_minimal
for program in "$tumbleton" "$minimal"; do
    [ -x "$program" ] || { echo "window-cpu: $program is missing; run ./dev build first" >&2; exit 2; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "window-cpu: $tool is missing (Debian: xvfb, xdotool)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "window-cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

clock_ticks=$(getconf CLK_TCK)

# utime + stime of the whole process, in clock ticks.
cpu_ticks() {
    sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}

# Percent of one core that process $1 uses over $seconds s.
measure() {
    local before after start end
    before=$(cpu_ticks "$1"); start=$(date +%s%N)
    sleep "$seconds"
    after=$(cpu_ticks "$1"); end=$(date +%s%N)
    awk -v t="$((after - before))" -v hz="$clock_ticks" -v ns="$((end - start))" \
        'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'
}

wait_for_window() {
    local window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "window-cpu: no window from process $1" >&2; exit 1; }
    echo "$window"
}

# The demo: past the help screen and the second key, demo mode on.
"$tumbleton" --platform window >/dev/null 2>"$work/tumbleton.err" &
program_pid=$!
window=$(wait_for_window "$program_pid")
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool windowfocus --sync "$window" key space
sleep 0.3
xdotool key space
sleep "$settle"
demo=$(measure "$program_pid")
xdotool key Escape
wait "$program_pid" || true
program_pid=""

"$minimal" "$WIDTH" "$HEIGHT" >/dev/null 2>"$work/minimal.err" &
program_pid=$!
wait_for_window "$program_pid" >/dev/null
sleep "$settle"
floor=$(measure "$program_pid")
kill "$program_pid"
wait "$program_pid" || true
program_pid=""

echo "window ${WIDTH}x${HEIGHT} under Xvfb, ${seconds} s each ($(sed 's/^sdl_minimal: //' "$work/minimal.err" | head -1))"
echo "window demo:      ${demo}% of one core"
echo "minimal SDL2:     ${floor}% of one core"
awk -v d="$demo" -v f="$floor" 'BEGIN {
    ratio = d / f
    printf "ratio:            %.2f (goal: at most 1.20) %s\n", ratio, ratio <= 1.2 ? "met" : "NOT MET"
}'
