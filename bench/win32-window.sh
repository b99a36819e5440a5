#!/usr/bin/env bash
# What tumbleton.exe's Win32 window costs under Wine on Xvfb (with openbox, as
# tests/windows/check-window.sh runs it), spinning face-on, beside a bare GDI
# program (bench/win32_gdi_minimal.cpp) that shows the same frames, recorded by
# tumbleton.exe itself headless, in the same box and at the same 70.086 Hz on the
# same kind of timer. Goal: at most 1.25 x the bare program's CPU.
#
# For each size and scale mode (pixel beside the bare program in the pixel
# mode's box, sharp beside it filling the full 4:3 box), each round runs the
# window alone, then the bare program alone, then both at once (side by side,
# so that both meet the same load on the machine). Each run has a warm-up once
# its window is up (for tumbleton.exe: after the help, the second key and 64 Up
# by xdotool, which turn the spinning picture face-on), then CPU over a fixed
# time, utime + stime from /proc, in percent of one core: the program's own
# process; the prefix's wineserver; Xvfb; Wine's other processes of the prefix
# (explorer.exe, services.exe and the like). A screenshot of each window must
# then show one of the recorded frames. The tables give the medians of the
# rounds and the ratios: of the medians of the runs alone (the program alone,
# and with wineserver and Xvfb), and of each round's two programs side by side.
#
#   bench/win32-window.sh [WINDOWS_BUILD_DIR]   (default build-windows-dist, as
#                                                ./dev windows makes it)
#   WIN32_WINDOW_SECONDS=10 WIN32_WINDOW_ROUNDS=3 WIN32_WINDOW_SIZES="800x600 1067x800 1280x960"
#   WIN32_WINDOW_SCALES="pixel sharp"
#
# The build directory is configured with the mingw-w64 toolchain when it is not
# yet, and tumbleton.exe built (tumbleton.com is run when only that is there);
# the bare program is compiled into its bench/ by the toolchain's compiler.
# Wine's prefix is the build directory's wine-prefix-bench, with a wineserver
# of the benchmark's own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows-dist}
seconds=${WIN32_WINDOW_SECONDS:-10}
rounds=${WIN32_WINDOW_ROUNDS:-3}
sizes=${WIN32_WINDOW_SIZES:-"800x600 1067x800 1280x960"}
scales=${WIN32_WINDOW_SCALES:-"pixel sharp"}
warm_up=2
toolchain=cmake/x86_64-w64-mingw32.cmake
cycle_frames=256   # the spinning demo repeats itself: rot_y and the background step once a frame

fail() {
    echo "win32-window: $*" >&2
    exit 1
}
for tool in wine Xvfb openbox xdotool xwd python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian: wine, xvfb, openbox, xdotool, x11-apps, python3)"
done

# tumbleton.exe, built as the build directory is configured.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTUMBLETON_WERROR=ON \
        -DBUILD_TESTING=OFF "-DTUMBLETON_PLATFORMS=win32;headless" >/dev/null
fi
cmake --build "$build" --target tumbleton >/dev/null
program=
for name in tumbleton.exe tumbleton.com; do
    if [ -f "$build/app/$name" ]; then
        program=$(realpath "$build/app/$name")
        break
    fi
done
[ -n "$program" ] || fail "no tumbleton.exe or tumbleton.com in $build/app"

# The bare program, by the toolchain's compiler with the build's flags.
bare=$build/bench/win32_gdi_minimal.exe
bare_sources=(bench/win32_gdi_minimal.cpp pc/vga_palette.cpp pc/vga_palette.h pc/pc.h)
stale=false
[ -f "$bare" ] || stale=true
for source in "${bare_sources[@]}"; do
    [ "$source" -nt "$bare" ] && stale=true
done
if $stale; then
    compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER \([^)]*\))$/\1/p' "$toolchain")
    mkdir -p "$build/bench"
    "$compiler" -std=c++20 -O3 -DNDEBUG -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math -static -mwindows \
        -I. bench/win32_gdi_minimal.cpp pc/vga_palette.cpp -o "$bare"
fi
bare=$(realpath "$bare")

# The Windows processes of this prefix (Wine's loader, started with its
# WINEPREFIX), but for the pids given.
wine_processes() {
    local entry pid
    for entry in /proc/[0-9]*; do
        pid=${entry#/proc/}
        case " $* " in *" $pid "*) continue ;; esac
        case $(readlink "$entry/exe" 2>/dev/null) in
        */wine/wineserver*) continue ;;
        */wine/wine*) ;;
        *) continue ;;
        esac
        tr '\0' '\n' 2>/dev/null <"$entry/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    true
}

work=$(mktemp -d)
pids=()
wineserver_pid=""
# Wine's processes end through their server (without it they hang on a
# signal): they are asked first, then the server, then the rest.
cleanup() {
    local pid rest=()
    if [ -n "$wineserver_pid" ]; then
        mapfile -t rest < <(wine_processes)
        for pid in "${rest[@]}"; do
            kill "$pid" 2>/dev/null || true
        done
        for _ in $(seq 50); do
            mapfile -t rest < <(wine_processes)
            [ ${#rest[@]} = 0 ] && break
            sleep 0.1
        done
        for pid in "${rest[@]}"; do
            kill -KILL "$pid" 2>/dev/null || true
        done
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and names it on a descriptor. Its screen holds
# two of the largest windows side by side, with their frames.
screen_width=0
screen_height=0
for size in $sizes; do
    [ "${size%x*}" -gt "$screen_width" ] && screen_width=${size%x*}
    [ "${size#*x}" -gt "$screen_height" ] && screen_height=${size#*x}
done
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 "$((2 * screen_width + 100))x$((screen_height + 100))x24" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
read -r -t 20 number <&3 || fail "Xvfb did not start"
export DISPLAY=:$number
# openbox without key bindings, so that every key reaches the window.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>' \
    >"$work/openbox.xml"
openbox --config-file "$work/openbox.xml" >/dev/null 2>&1 &
pids+=($!)
sleep 1
export WINEPREFIX
WINEPREFIX=$(realpath "$build")/wine-prefix-bench
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# The prefix's own server, kept for the whole run: its pid is measured, and
# every program after the first starts without waiting for a new one.
wineserver -f -p &
wineserver_pid=$!
pids+=("$wineserver_pid")

# The frames: the demo spinning face-on, recorded headless by the same program;
# the last whole cycle, which loops seamlessly. (Run with the display, as the
# first program of the prefix starts Wine's desktop, whose screen it is.)
printf 'x x 64*Up wait:%d' $((2 * cycle_frames)) >"$work/spin.keys"
(cd "$work" && wine "$program" --platform headless --keys spin.keys --record spin.raw \
    >/dev/null 2>"$work/record.err") || fail "the recording failed: $(cat "$work/record.err")"
tail -c $((cycle_frames * 64000)) "$work/spin.raw" >"$work/cycle.raw"
[ "$(stat -c %s "$work/cycle.raw")" = $((cycle_frames * 64000)) ] || fail "the recording is shorter than a cycle"
rm "$work/spin.raw"

clock_ticks=$(getconf CLK_TCK)

# Whether a window's screenshot (xwd) shows one of the recorded frames in its
# box: the pixel at each frame pixel's centre, for 95 % of them (sharp mixes
# some at block edges), checked against the frames whose corner shows the
# screenshot's background colour.
cat >"$work/shows_frame.py" <<'PYTHON'
import struct, sys

shot, frames_path, box_name = sys.argv[1:4]
data = open(shot, "rb").read()
header = struct.unpack(">25I", data[:100])
size, width, height, byte_order, bits, line, colours = (header[0], header[4], header[5], header[7],
                                                         header[11], header[12], header[19])
assert bits == 32
start = size + colours * 12
order = "little" if byte_order == 0 else "big"
def pixel(x, y):
    at = start + y * line + x * 4
    return int.from_bytes(data[at:at + 4], order) & 0xFFFFFF

def width_for(h): return (h * 8 + 3) // 6
k = 0 if box_name == "full" else height // 200
while k > 0 and width_for(k * 200) > width: k -= 1
bw, bh = width_for(k * 200), k * 200
if k == 0:
    bw, bh = width_for(height), height
    if bw > width: bw, bh = width, (width * 6 + 4) // 8
bx, by = (width - bw) // 2, (height - bh) // 2
xs = [bx + (2 * i + 1) * bw // 640 for i in range(320)]
ys = [by + (2 * j + 1) * bh // 400 for j in range(200)]
shown = [[pixel(x, y) for x in xs] for y in ys]

# The VGA palette as the program shows it: pc/vga_palette.cpp's 6-bit levels.
levels = []
for row in open("pc/vga_palette.cpp").read().split("VGA_DAC_PALETTE[VGA_COLOURS][3] = {")[1].split("};")[0] \
        .replace("{", " ").replace("}", " ").split(","):
    if row.strip(): levels.append(int(row))
palette = [sum(((levels[3 * i + c] * 255 + 31) // 63) << (16 - 8 * c) for c in range(3)) for i in range(256)]
frames = open(frames_path, "rb").read()
best = 0
for f in range(len(frames) // 64000):
    frame = frames[f * 64000:(f + 1) * 64000]
    if palette[frame[0]] != shown[0][0]:
        continue
    same = sum(palette[frame[j * 320 + i]] == shown[j][i] for j in range(200) for i in range(320))
    best = max(best, same)
if best < 0.95 * 64000:
    sys.exit("the window shows none of the recorded frames (at best %d of 64000 pixels)" % best)
PYTHON

# utime + stime of the whole process (every thread), in clock ticks; nothing
# when it has gone.
cpu_ticks() {
    [ -r "/proc/$1/stat" ] && sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{print $12 + $13}'
}

# The ticks of each process in "$@", summed over those alive at both reads.
declare -A before_ticks
read_before() {
    before_ticks=()
    local pid ticks
    for pid in "$@"; do
        ticks=$(cpu_ticks "$pid") && before_ticks[$pid]=$ticks
    done
}
ticks_since() {
    local pid ticks sum=0
    for pid in "$@"; do
        [ -n "${before_ticks[$pid]:-}" ] || continue
        ticks=$(cpu_ticks "$pid") || continue
        sum=$((sum + ticks - before_ticks[$pid]))
    done
    echo "$sum"
}

# figures: each process's % of one core over $seconds s, for the pids given,
# then the wineserver's, Xvfb's and Wine's other processes'.
figures=
measure() {   # PID...
    local helpers start end pid ticks=()
    mapfile -t helpers < <(wine_processes "$@")
    read_before "$@" "$wineserver_pid" "$xvfb_pid" "${helpers[@]}"
    start=$(date +%s%N)
    sleep "$seconds"
    for pid in "$@"; do
        ticks+=("$(ticks_since "$pid")")
    done
    ticks+=("$(ticks_since "$wineserver_pid")" "$(ticks_since "$xvfb_pid")" "$(ticks_since "${helpers[@]}")")
    end=$(date +%s%N)
    for pid in "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "a program ended while it was measured"
    done
    figures=$(awk -v hz="$clock_ticks" -v ns="$((end - start))" -v ticks="${ticks[*]}" 'BEGIN {
        n = split(ticks, t, " ")
        for (i = 1; i <= n; ++i) printf "%s%.2f", (i > 1 ? " " : ""), 100 * t[i] / hz / (ns / 1e9) }')
}

window=
wait_for_window() {   # NAME PID MESSAGES
    window=""
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$2" 2>/dev/null || fail "$1 ended before its window appeared: $(head -c 500 "$3")"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window named $1 appeared"
}

# Not by Esc: the program would end between the key's press and its release,
# which then finds no window, and Wine would hold Esc down for the next program.
stop_program() {   # PID
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

box_of() {   # SCALE
    [ "$1" = pixel ] && echo whole || echo full
}

# tumbleton.exe's window spinning face-on: tumbleton_pid, tumbleton_window.
tumbleton_pid=
tumbleton_window=
tumbleton_start() {   # SIZE SCALE
    (cd "$work" && exec wine "$program" --platform window --size "$1" --scale "$2" >/dev/null 2>"$work/tumbleton.err") &
    tumbleton_pid=$!
    wait_for_window Tumbleton "$tumbleton_pid" "$work/tumbleton.err"
    tumbleton_window=$window
    xdotool windowactivate --sync "$window"
    sleep 0.5
    xdotool key --window "$window" space
    sleep 0.5
    xdotool key --window "$window" space
    sleep 0.5
    # The demo spins; 64 Up turn it face-on (one key a frame).
    local ups
    mapfile -t ups < <(printf 'Up\n%.0s' $(seq 64))
    xdotool key --window "$window" --delay 15 "${ups[@]}"
}

shows_frame() {   # WINDOW BOX WHAT
    xwd -silent -id "$1" >"$work/shot.xwd"
    python3 "$work/shows_frame.py" "$work/shot.xwd" "$work/cycle.raw" "$2" || fail "$3"
}

# The bare program: bare_pid, bare_window.
bare_pid=
bare_window=
bare_start() {   # SIZE BOX
    (cd "$work" && exec wine "$bare" cycle.raw "${1%x*}" "${1#*x}" "$2" >/dev/null 2>"$work/bare.err") &
    bare_pid=$!
    wait_for_window win32_gdi_minimal "$bare_pid" "$work/bare.err"
    bare_window=$window
}

# "X Y WIDTH HEIGHT" of a window on the screen.
geometry() {   # WINDOW
    xdotool getwindowgeometry --shell "$1" | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}

# Whether two windows share no pixel: openbox places a new window beside
# those there when the screen has room (moving a Wine window from outside
# leaves it drawn where it was).
apart() {   # WINDOW WINDOW
    local x1 y1 w1 h1 x2 y2 w2 h2
    read -r x1 y1 w1 h1 < <(geometry "$1")
    read -r x2 y2 w2 h2 < <(geometry "$2")
    [ $((x1 + w1)) -le "$x2" ] || [ $((x2 + w2)) -le "$x1" ] || [ $((y1 + h1)) -le "$y2" ] || [ $((y2 + h2)) -le "$y1" ]
}

# Each run's figures: "round size what program wineserver X helpers", and of
# the runs side by side "round size scale tumbleton bare".
results=$work/results
together=$work/together
: >"$results"
: >"$together"
echo "tumbleton.exe's window under Wine on Xvfb beside win32_gdi_minimal, $rounds rounds of ${seconds} s" >&2
for round in $(seq "$rounds"); do
    for size in $sizes; do
        for scale in $scales; do
            box=$(box_of "$scale")
            tumbleton_start "$size" "$scale"
            sleep "$warm_up"
            measure "$tumbleton_pid"
            shows_frame "$tumbleton_window" "$box" "tumbleton.exe is not spinning face-on (the keys did not reach it?)"
            stop_program "$tumbleton_pid"
            echo "$round $size $scale $figures" | tee -a "$results" >&2
            bare_start "$size" "$box"
            sleep "$warm_up"
            measure "$bare_pid"
            shows_frame "$bare_window" "$box" "win32_gdi_minimal does not show the recorded frames"
            stop_program "$bare_pid"
            echo "$round $size bare-$box $figures" | tee -a "$results" >&2
            # Both at once, so that both meet the same load on the machine.
            tumbleton_start "$size" "$scale"
            bare_start "$size" "$box"
            apart "$tumbleton_window" "$bare_window" ||
                fail "the two windows overlap: $(geometry "$tumbleton_window") and $(geometry "$bare_window")"
            sleep "$warm_up"
            measure "$tumbleton_pid" "$bare_pid"
            shows_frame "$tumbleton_window" "$box" "tumbleton.exe is not spinning face-on (the keys did not reach it?)"
            shows_frame "$bare_window" "$box" "win32_gdi_minimal does not show the recorded frames"
            stop_program "$tumbleton_pid"
            stop_program "$bare_pid"
            read -r t b _ <<<"$figures"
            echo "$round $size $scale $t $b" | tee -a "$together" >&2
        done
    done
done

# The median of the rounds for each size and what ran, and the ratios.
echo
echo "CPU in % of one core, median of $rounds rounds of ${seconds} s: the program's process, the prefix's"
echo "wineserver, Xvfb, Wine's other processes; the ratio to the bare program (goal <= 1.25, ! over it)"
echo "alone and with wineserver and Xvfb"
awk -v scales="$scales" -v sizes="$sizes" '
function median(key, n, i, j, t, v) {
    n = split(runs[key], v, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function ratio(a, b) { return b > 0 ? sprintf("%.2f%s", a / b, sprintf("%.2f", a / b) + 0 <= 1.25 ? " " : "!") : "  -  " }
{
    for (f = 4; f <= 7; ++f) runs[$2 " " $3 " " f] = runs[$2 " " $3 " " f] " " $f
    runs[$2 " " $3 " all"] = runs[$2 " " $3 " all"] " " ($4 + $5 + $6)
    runs[$2 " " $3 " range"] = runs[$2 " " $3 " range"] " " $4
}
END {
    printf "%-10s %-12s %8s %11s %6s %8s %15s %8s %8s\n", "size", "what", "program", "wineserver", "Xvfb", "helpers",
        "program range", "ratio", "(+ws+X)"
    ns = split(sizes, size_list, " "); nm = split(scales, scale_list, " ")
    for (i = 1; i <= ns; ++i) for (j = 1; j <= nm; ++j) {
        s = size_list[i]; m = scale_list[j]; b = "bare-" (m == "pixel" ? "whole" : "full")
        for (k = 0; k < 2; ++k) {
            what = k == 0 ? b : m
            n = split(runs[s " " what " range"], v, " "); lo = v[1]; hi = v[1]
            for (r = 2; r <= n; ++r) { if (v[r] < lo) lo = v[r]; if (v[r] > hi) hi = v[r] }
            printf "%-10s %-12s %8.2f %11.2f %6.2f %8.2f %7.2f-%-7.2f", s, what, median(s " " what " 4"),
                median(s " " what " 5"), median(s " " what " 6"), median(s " " what " 7"), lo, hi
            if (k == 1) printf " %8s %8s", ratio(median(s " " m " 4"), median(s " " b " 4")),
                ratio(median(s " " m " all"), median(s " " b " all"))
            printf "\n"
        }
    }
}' "$results"

echo
echo "side by side, each round both programs at once: CPU of each program's process, median of $rounds rounds,"
echo "and the median and range of each round's ratio"
awk '
function median(text, n, i, j, t, v) {
    n = split(text, v, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
{
    key = $2 " " $3
    if (!(key in t)) order[++keys] = key
    t[key] = t[key] " " $4; b[key] = b[key] " " $5
    r = $5 > 0 ? $4 / $5 : 0; ratios[key] = ratios[key] " " r
    if (!(key in lo) || r < lo[key]) lo[key] = r
    if (!(key in hi) || r > hi[key]) hi[key] = r
}
END {
    printf "%-10s %-6s %10s %8s %8s %12s\n", "size", "scale", "tumbleton", "bare", "ratio", "ratio range"
    for (k = 1; k <= keys; ++k) {
        key = order[k]; split(key, part, " "); m = median(ratios[key])
        printf "%-10s %-6s %10.2f %8.2f %7.2f%s %5.2f-%-5.2f\n", part[1], part[2], median(t[key]), median(b[key]), m,
            sprintf("%.2f", m) + 0 <= 1.25 ? " " : "!", lo[key], hi[key]
    }
}' "$together"
