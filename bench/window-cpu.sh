#!/usr/bin/env bash
# What the window demo costs under Xvfb (no GPU, as on VMs and remote X), each
# path beside a bare program of its own in the same run:
#
#   cpu path, pixel and sharp   against sdl_cpu_minimal (scales a frame into the
#                               window's surface, sends the box)       goal 1.25 x
#                               in the pixel mode's box, and for sharp also in
#                               the full 4:3 box sharp fills ("full")
#   gpu path, pixel and sharp   against sdl_minimal (uploads a 320 x 200 texture
#                               and presents it stretched)             goal 1.2 x
#
# at 320x240, 640x480, 1280x960 and 1920x1440. CPU is utime + stime of the
# whole process (every thread) over the interval, in percent of one core, for
# the program alone and with the X server's; memory is the demo's resident set
# while it spins; start-up is the median of 5 starts to the help text on
# standard output (the bare program: to its first frame shown), goal 1.25 x.
#
#   bench/window-cpu.sh [BUILD_DIR]     (default: build, as ./dev build makes it)
#   WINDOW_CPU_SECONDS=10 WINDOW_CPU_SIZES="1920x1440" bench/window-cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${WINDOW_CPU_SECONDS:-5}
sizes=${WINDOW_CPU_SIZES:-"320x240 640x480 1280x960 1920x1440"}
settle=1.5
tumbleton=$build/app/tumbleton
gpu_floor=$build/bench/sdl_minimal
cpu_floor=$build/bench/sdl_cpu_minimal
for program in "$tumbleton" "$gpu_floor" "$cpu_floor"; do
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
export XDG_CONFIG_HOME=$work/config   # no user settings

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1440x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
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

# "program% program+X%" of one core over $seconds s.
measure() {
    local before after x_before x_after start end
    before=$(cpu_ticks "$1"); x_before=$(cpu_ticks "$xvfb_pid"); start=$(date +%s%N)
    sleep "$seconds"
    after=$(cpu_ticks "$1"); x_after=$(cpu_ticks "$xvfb_pid"); end=$(date +%s%N)
    awk -v t="$((after - before))" -v x="$((x_after - x_before))" -v hz="$clock_ticks" -v ns="$((end - start))" \
        'BEGIN { s = ns / 1e9; printf "%.1f %.1f", 100 * t / hz / s, 100 * (t + x) / hz / s }'
}

resident_mb() {
    awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"
}

wait_for_window() {
    local window=""
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "window-cpu: no window from process $1" >&2; exit 1; }
    echo "$window"
}

stop_program() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

# The demo spinning: past the help screen and the second key, demo mode on.
# Prints "program% program+X% resident-MB".
demo() {   # SIZE RENDERER SCALE
    "$tumbleton" --platform window --size "$1" --renderer "$2" --scale "$3" >/dev/null 2>"$work/tumbleton.err" &
    program_pid=$!
    local window
    window=$(wait_for_window "$program_pid")
    xdotool windowfocus --sync "$window" key space
    sleep 0.3
    xdotool key space
    sleep "$settle"
    local cpu
    cpu=$(measure "$program_pid")
    echo "$cpu $(resident_mb "$program_pid")"
    stop_program
}

floor() {   # PROGRAM SIZE [BOX]
    "$1" "${2%x*}" "${2#*x}" ${3:+"$3"} >/dev/null 2>"$work/floor.err" &
    program_pid=$!
    wait_for_window "$program_pid" >/dev/null
    sleep "$settle"
    echo "$(measure "$program_pid") $(resident_mb "$program_pid")"
    stop_program
}

# Milliseconds from the start to the first line matching $2 on standard output.
startup_ms() {   # PATTERN COMMAND...
    local pattern=$1; shift
    local start out
    out=$work/startup.out
    : >"$out"
    start=$(date +%s%N)
    "$@" >"$out" 2>/dev/null &
    program_pid=$!
    until grep -q "$pattern" "$out"; do
        sleep 0.001
    done
    echo $((($(date +%s%N) - start) / 1000000))
    stop_program
}

median_startup() {
    local runs=()
    for _ in 1 2 3 4 5; do
        runs+=("$(startup_ms "$@")")
        sleep 0.2
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p
}

ratio() {
    awk -v a="$1" -v b="$2" -v goal="$3" 'BEGIN {
        if (b <= 0) { printf "  -  "; exit }
        r = a / b; printf "%.2f%s", r, r <= goal ? " " : "!" }'
}

echo "window demo under Xvfb, ${seconds} s a figure; CPU in % of one core (program / with the X server),"
echo "RSS in MB; ratio to the bare program of the same path (! over the goal)"
printf '%-10s %-14s %16s %6s %14s\n' size what "cpu % (+X)" "RSS" "ratio (+X)"
for size in $sizes; do
    read -r cpu_floor_c cpu_floor_x cpu_floor_m <<<"$(floor "$cpu_floor" "$size")"
    read -r full_floor_c full_floor_x full_floor_m <<<"$(floor "$cpu_floor" "$size" full)"
    read -r gpu_floor_c gpu_floor_x gpu_floor_m <<<"$(floor "$gpu_floor" "$size")"
    printf '%-10s %-14s %7s (%6s) %6s\n' "$size" sdl_cpu_minimal "$cpu_floor_c" "$cpu_floor_x" "$cpu_floor_m"
    printf '%-10s %-14s %7s (%6s) %6s\n' "$size" "  ... full" "$full_floor_c" "$full_floor_x" "$full_floor_m"
    for scale in pixel sharp; do
        read -r c x m <<<"$(demo "$size" cpu "$scale")"
        printf '%-10s %-14s %7s (%6s) %6s %6s (%s)' "$size" "cpu $scale" "$c" "$x" "$m" \
            "$(ratio "$c" "$cpu_floor_c" 1.25)" "$(ratio "$x" "$cpu_floor_x" 1.25)"
        if [ "$scale" = sharp ]; then
            printf '  full: %s (%s)' "$(ratio "$c" "$full_floor_c" 1.25)" "$(ratio "$x" "$full_floor_x" 1.25)"
        fi
        echo
    done
    printf '%-10s %-14s %7s (%6s) %6s\n' "$size" sdl_minimal "$gpu_floor_c" "$gpu_floor_x" "$gpu_floor_m"
    for scale in pixel sharp; do
        read -r c x m <<<"$(demo "$size" gpu "$scale")"
        printf '%-10s %-14s %7s (%6s) %6s %6s (%s)\n' "$size" "gpu $scale" "$c" "$x" "$m" \
            "$(ratio "$c" "$gpu_floor_c" 1.2)" "$(ratio "$x" "$gpu_floor_x" 1.2)"
    done
done

echo
echo "start-up, median of 5 (ms):"
for size in $sizes; do
    bare=$(median_startup shown "$cpu_floor" "${size%x*}" "${size#*x}")
    demo_ms=$(median_startup "Press any key" "$tumbleton" --platform window --size "$size")
    gpu_ms=$(median_startup "Press any key" "$tumbleton" --platform window --size "$size" --renderer gpu)
    printf '%-10s bare cpu %4s   demo (auto: cpu) %4s  ratio %s   demo on gpu %4s\n' "$size" "$bare" "$demo_ms" \
        "$(ratio "$demo_ms" "$bare" 1.25)" "$gpu_ms"
done
