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
# 3. Frames per second real terminals receive: the demo spinning face-on for
#    TERMINAL_SECONDS in kitty (kitty graphics, on Mesa's software GL), in xterm
#    as a VT340 (sixel images, 533 x 400 and 800 x 600) and in xterm with half
#    blocks (320 x 100 cells in two fonts, and 160 x 50), one at a time on an X
#    server of the script's own. The keys are typed into the window with
#    xdotool; the figures are the program's own --trace line: frames written to
#    the terminal of those presented, over the time from the first frame to Esc
#    (which includes the second or so the 64 Ups take to turn the picture
#    face-on), and the bytes written. Beside them, the CPU the terminal, the X
#    server (which draws xterm's text) and the program used over the run: a
#    terminal that takes its input more slowly than the frames come shows as one
#    busy core. A terminal that is not installed is named and left out.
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
x_server=""
terminal_pid=""
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null || true
    [ -n "$x_server" ] && kill "$x_server" 2>/dev/null || true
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

# ----- real terminals

# The CPU time a process has used so far, in clock ticks (user + system, all threads).
cpu_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# The bytes a process has written so far.
written() {
    awk '/^wchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_for() {
    local tries=$(($1 * 10)); shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

takes_keys() { stty -a -F "/proc/$1/fd/0" 2>/dev/null | grep -q -- -icanon; }

# in_terminal ID NAME GRAPHICS TERMINAL...: the demo spinning face-on in the
# terminal TERMINAL... runs (its command line up to the program), with --graphics
# GRAPHICS; ID names its files, NAME its line.
in_terminal() {
    local id=$1 name=$2 graphics=$3; shift 3
    local trace="$work/trace-$id" pid_file="$work/pid-$id"
    rm -f "$pid_file"
    # The shell's pid becomes the program's (exec), so the script finds it.
    local inner="echo \$\$ > $pid_file; exec env LANG=C.UTF-8 $PWD/$tumbleton --platform terminal --graphics $graphics --trace 2>$trace"
    "$@" sh -c "$inner" >"$work/out-$id" 2>&1 &
    terminal_pid=$!
    local program="" window=""
    if wait_for 20 test -s "$pid_file"; then program=$(cat "$pid_file"); fi
    window=$(wait_for 20 xdotool search --onlyvisible --pid "$terminal_pid" 2>/dev/null | head -n 1 || true)
    if [ -z "$program" ] || [ -z "$window" ] || ! wait_for 20 takes_keys "$program"; then
        printf "  %-36s did not start (no window, or the program did not take the terminal): %s\n" "$name" \
               "$(tr '\n' ' ' < "$work/out-$id")"
        kill "$terminal_pid" 2>/dev/null || true; wait "$terminal_pid" 2>/dev/null || true; terminal_pid=""
        return
    fi
    # XTEST keys go to the focused window: the terminal's own, with no window manager.
    xdotool windowfocus "$window" mousemove --window "$window" 20 20
    xdotool key x
    wait_for 20 grep -q "drawing in" "$trace" || true   # the terminal has answered
    xdotool key x
    local terminal_ticks server_ticks program_ticks bytes started
    terminal_ticks=$(cpu_ticks "$terminal_pid")
    server_ticks=$(cpu_ticks "$x_server")
    program_ticks=$(cpu_ticks "$program")
    bytes=$(written "$program")
    started=$(date +%s.%N)
    # shellcheck disable=SC2046
    xdotool key --delay 5 $(printf 'Up %.0s' $(seq 64))
    sleep "$seconds"
    terminal_ticks=$(($(cpu_ticks "$terminal_pid") - terminal_ticks))
    server_ticks=$(($(cpu_ticks "$x_server") - server_ticks))
    program_ticks=$(($(cpu_ticks "$program") - program_ticks))
    bytes=$(($(written "$program") - bytes))
    local took cpu
    took=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
    cpu=$(awk -v t="$terminal_ticks" -v x="$server_ticks" -v p="$program_ticks" -v s="$took" -v hz="$(getconf CLK_TCK)" \
              'BEGIN { printf "CPU: terminal %3.0f%%, X server %3.0f%%, program %3.0f%%", 100 * t / hz / s, 100 * x / hz / s, 100 * p / hz / s }')
    xdotool key Escape
    local ended=yes
    wait_for 10 sh -c "! kill -0 $program 2>/dev/null" || ended=no
    if [ "$ended" = no ]; then
        kill -TERM "$program" 2>/dev/null || true   # its own line is lost with it
    fi
    kill "$terminal_pid" 2>/dev/null || true
    wait "$terminal_pid" 2>/dev/null || true
    terminal_pid=""
    local how line
    how=$(sed -n 's/.*drawing in //p' "$trace" | head -n 1)
    line=$(grep ' frames sent to the terminal in ' "$trace" | tail -n 1 || true)
    if [ "$ended" = no ]; then
        awk -v n="$name" -v b="$bytes" -v s="$took" -v cpu="$cpu" -v how="$how" 'BEGIN {
            printf "  %-36s still running 10 s after Esc: the terminal passed no keys on; it took %.0f KB/s  (%s)  [%s]\n",
                   n, b / s / 1e3, cpu, how
        }'
        return
    fi
    if [ -z "$line" ]; then
        printf "  %-36s no --trace line about the frames: %s\n" "$name" "$(tr '\n' ' ' < "$trace")"
        return
    fi
    # "tumbleton: SENT of PRESENTED frames sent to the terminal in S s (R a second), B bytes (F a frame)"
    echo "$line" | awk -v n="$name" -v how="$how" -v cpu="$cpu" '{
        sent = $2; presented = $4; s = $11; per = substr($18, 2)
        printf "  %-36s %5.1f frames/s of 70.1  %7d bytes/frame  (%d of %d frames in %.2f s; %s)  [%s]\n",
               n, (s > 0 ? sent / s : 0), per, sent, presented, s, cpu, how
    }'
}

echo "== frames per second real terminals receive ($seconds s each, spinning demo face-on; load: $(cut -d' ' -f1-3 /proc/loadavg))"
missing=""
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "  skipped: missing$missing (Debian: xvfb xdotool)"
    exit 0
fi
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 2048x1400x24 -noreset -nolisten tcp >/dev/null 2>&1 &
x_server=$!
exec 3>&-
wait_for 20 test -s "$work/display" || { echo "  skipped: Xvfb named no display"; exit 0; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

if command -v kitty >/dev/null; then
    # Mesa's software GL: there is no GPU under Xvfb.
    in_terminal kitty "kitty, 1280 x 960 pixels" kitty env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE \
        -o initial_window_width=1280 -o initial_window_height=960 -o remember_window_size=no
else
    echo "  kitty: not installed (Debian: kitty), left out"
fi
if command -v xterm >/dev/null; then
    in_terminal xterm-sixel "xterm VT340, 100 x 40 cells" sixel xterm -geometry 100x40+0+0 -ti vt340 \
        -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' -e
    # 1200 x 780 pixels: an 800 x 600 image, three pixel rows a frame row.
    in_terminal xterm-sixel-large "xterm VT340, 200 x 60 cells" sixel xterm -geometry 200x60+0+0 -ti vt340 \
        -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' -e
    # The X server's own bitmap font (6 x 13; xterm draws the block characters
    # itself), and an anti-aliased one (5 x 10 cells), which xterm draws through
    # the X server's RENDER extension.
    in_terminal xterm-core "xterm, 320 x 100 cells, fixed font" blocks xterm -geometry 320x100+0+0 -e
    in_terminal xterm-xft "xterm, 320 x 100 cells, DejaVu 6 pt" blocks \
        xterm -fa 'DejaVu Sans Mono' -fs 6 -geometry 320x100+0+0 -e
    in_terminal xterm-xft-small "xterm, 160 x 50 cells, DejaVu 6 pt" blocks \
        xterm -fa 'DejaVu Sans Mono' -fs 6 -geometry 160x50+0+0 -e
else
    echo "  xterm: not installed (Debian: xterm), left out"
fi
