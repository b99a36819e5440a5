#!/usr/bin/env bash
# What the terminal platform sends and how many frames reach the terminal.
#
#   bench/terminal-output.sh [BUILD_DIR]     (default: build, as ./dev build makes it)
#
# 1. Bytes per frame and encoding time, from terminal_output_bench: the start
#    view (background only, recoloured every frame by the demo), a still face-on
#    frame, and the spinning demo seen face-on, in half blocks at 320 x 100 and
#    160 x 50 cells (with and without REP), as sixel images and as kitty PNGs,
#    each beside the floor it is measured against: the frame's palette indices
#    (or their difference from the last frame) compressed by zlib at its best.
# 2. Frames per second reaching tmux: the demo runs in a detached tmux pane of
#    each size for TERMINAL_SECONDS (default 10); pipe-pane copies everything
#    tmux reads from the program, and each frame the terminal received is a run
#    of cursor moves down the rows that changed. The program presents 70.086
#    frames a second whatever the terminal takes; the rest are skipped, the
#    newest frame going out next. A frame that changes nothing sends nothing:
#    the background passes through nine blacks in its 256 colours (0, 16 and
#    248..255 are all black), so the start view sends 248 frames of each 256.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${TERMINAL_SECONDS:-10}
tumbleton=$build/app/tumbleton
bench=$build/bench/terminal_output_bench
for program in "$tumbleton" "$bench"; do
    [ -x "$program" ] || { echo "terminal-output: $program is missing; run ./dev build first" >&2; exit 2; }
done
command -v tmux >/dev/null || { echo "terminal-output: tmux is missing (Debian: tmux)" >&2; exit 2; }

echo "== bytes per frame and encoding time (half blocks in true colour unless marked 256;"
echo "   rep: with REP; sixel: a 533 x 400 image in a 640 x 480 area; floor: each frame's"
echo "   palette indices, or their difference from the last, compressed by zlib at level 9)"
"$bench" --benchmark_min_time=0.05 2>/dev/null | awk '/^BM_/ {
    name = $1; first = ""; later = ""; floor = ""; rate = 0;
    for (i = 2; i <= NF; i++) {
        if ($i ~ /^first_frame_bytes=/) { first = substr($i, 19) }
        if ($i ~ /^later_bytes_per_frame=/) { later = substr($i, 23) }
        if ($i ~ /^lower_bound_bytes=/) { floor = substr($i, 19) }
        if ($i ~ /^items_per_second=/) {
            rate = substr($i, 18); scale = 1
            if (rate ~ /k\/s$/) { scale = 1e3 } else if (rate ~ /M\/s$/) { scale = 1e6 }
            rate = (rate + 0) * scale
        }
    }
    printf "  %-52s first %7s   each later %7s   floor %7s   %6.3f ms a frame\n", name, first, later, floor, (rate > 0 ? 1000 / rate : 0)
}'

work=$(mktemp -d)
socket="tumbleton-bench-$$"
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# frames_reaching COLUMNS ROWS UPS: the demo from the start view (0 Ups) or face-on (64).
frames_reaching() {
    local columns=$1 rows=$2 ups=$3 stream="$work/stream-$1x$2-$3"
    tmux -L "$socket" -f /dev/null new-session -d -x "$columns" -y "$rows" \
        "env COLORTERM=truecolor $tumbleton --platform terminal"
    sleep 0.5
    tmux -L "$socket" send-keys -l x
    sleep 0.3
    tmux -L "$socket" send-keys -l x
    [ "$ups" -gt 0 ] && tmux -L "$socket" send-keys -N "$ups" Up
    sleep 1
    tmux -L "$socket" pipe-pane -o "cat > $stream"
    sleep "$seconds"
    tmux -L "$socket" pipe-pane
    tmux -L "$socket" send-keys Escape
    sleep 0.5
    tmux -L "$socket" kill-server 2>/dev/null || true
    local frames bytes
    # A frame's rows go top to bottom: a cursor move up (or to the same row) starts the next.
    frames=$(grep -aoE $'\e\\[[0-9]+(;[0-9]+)?H' "$stream" | tr -dc '0-9;\n' | cut -d';' -f1 |
             awk 'NR == 1 || $1 <= last { n++ } { last = $1 } END { print n + 0 }')
    bytes=$(stat -c %s "$stream")
    awk -v f="$frames" -v b="$bytes" -v s="$seconds" -v c="$columns" -v r="$rows" -v u="$ups" 'BEGIN {
        printf "  %3d x %-3d %-10s %6.1f frames/s of 70.1   %7.0f bytes/frame   %5.2f MB/s\n",
               c, r, (u > 0 ? "face-on" : "start view"), f / s, (f > 0 ? b / f : 0), b / s / 1e6
    }'
}

echo "== frames per second reaching tmux ($seconds s each, spinning demo)"
for size in "320 100" "160 50"; do
    for ups in 0 64; do
        # shellcheck disable=SC2086
        frames_reaching $size "$ups"
    done
done
