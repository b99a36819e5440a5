#!/usr/bin/env bash
# tumbleton.exe's Win32 window under Wine, on a private Xvfb with openbox (without
# a window manager Wine takes seconds to destroy a window): the help on the text
# screen, then, after keys typed with xdotool, the face-on frame pixel for pixel
# against this machine's tumbleton-frame, Print Screen's PNG byte for byte, Alt+Enter
# to full screen and back, and Esc ends the program with status 0. tumbleton.exe
# is a program of the GUI subsystem: it still writes --version where it was
# started from, and started as Explorer starts it, with no console and no
# standard handles, it shows a bad option's message in a message box.
# SHOT_KEPT=FILE keeps the last screenshot (xwd) of a failed check.
#
#   tests/windows/check-window.sh TUMBLETON_FRAME COMMAND...
#
# COMMAND runs tumbleton.exe and ends with its path (env WINEPREFIX=... wine
# .../tumbleton.exe).
set -euo pipefail
frame_tool=$1
shift
command=("$@")
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"

fail() {
    echo "check-window: $*" >&2
    exit 1
}

# Xvfb picks a free display and names it on a descriptor.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 number <&3 || fail "Xvfb did not start"
export DISPLAY=:$number
# openbox without its key bindings, which would take Print Screen for itself.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>' \
    >openbox.xml
openbox --config-file "$scratch/openbox.xml" >/dev/null 2>&1 &
pids+=($!)
sleep 1

# First --version and the message box, whose keys cannot then be held for the window.
version=$("${command[@]}" --version) || fail "--version: exit status $?"
[[ $version == "tumbleton "* ]] || fail "--version wrote '$version'"

# Wine's start, like Explorer, gives a GUI program no standard handles.
wine_start=("${command[@]:0:${#command[@]}-1}" start /wait /unix "${command[-1]}")
"${wine_start[@]}" --no-such-option >/dev/null 2>&1 &
program=$!
pids+=("$program")
# The box is answered with Return, typed into it once it has the focus, so
# that the key's release reaches the X server and Wine even though the box is
# gone by then (Wine may map and remap the box before).
box_seen=
for _ in $(seq 150); do
    kill -0 "$program" 2>/dev/null || break
    for box in $(xdotool search --onlyvisible --name '^Tumbleton$' 2>/dev/null); do
        size=$(xdotool getwindowgeometry "$box" 2>/dev/null | sed -n 's/.*Geometry: //p') || continue
        [ -n "$size" ] || continue
        [ "$size" != 640x400 ] || fail "started without standard handles, a bad option opened the window"
        box_seen=yes
        xdotool windowfocus --sync "$box" key Return >/dev/null 2>&1 || true
    done
    sleep 0.2
done
[ -n "$box_seen" ] || fail "started without standard handles, a bad option showed no message box"
status=0
wait "$program" || status=$?
[ "$status" = 2 ] || fail "the message box's bad option: exit status $status, not 2"

# 640 x 400 in square pixels: each frame pixel 2 x 2, the text screen one to one.
"${command[@]}" --platform window --size 640x400 --scale square >console.txt 2>messages.txt &
program=$!
pids+=("$program")

window=
for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Tumbleton$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared: $(cat messages.txt)"

# The window's client area as 0xRRGGBB rows, from xwd's dump (ZPixmap, 32 bits).
cat >decode.py <<'PYTHON'
import struct, subprocess, sys, zlib

def xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    size, width, height = header[0], header[4], header[5]
    byte_order, bits, line, colours = header[7], header[11], header[12], header[19]
    start = size + colours * 12
    assert bits == 32
    order = "little" if byte_order == 0 else "big"
    return width, height, [[int.from_bytes(data[start + y * line + x * 4:start + y * line + x * 4 + 4], order)
                            & 0xFFFFFF for x in range(width)] for y in range(height)]

def png_palette(path):
    data = open(path, "rb").read()
    start = data.index(b"PLTE") + 4
    return [int.from_bytes(data[start + 3 * i:start + 3 * i + 3], "big") for i in range(256)]

def png(path):   # tumbleton-frame's 8-bit paletted PNG
    data = open(path, "rb").read()[8:]
    palette, compressed, width, height = b"", b"", 0, 0
    while data:
        length, kind = struct.unpack(">I4s", data[:8])
        body = data[8:8 + length]
        data = data[12 + length:]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(width)
    for y in range(height):
        kind, row = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            left = row[x - 1] if x > 0 else 0
            up, corner = previous[x], previous[x - 1] if x > 0 else 0
            if kind == 1: row[x] = (row[x] + left) & 255
            elif kind == 2: row[x] = (row[x] + up) & 255
            elif kind == 3: row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([int.from_bytes(palette[3 * i:3 * i + 3], "big") for i in row])
        previous = row
    return width, height, rows

what, shot = sys.argv[1], sys.argv[2]
width, height, pixels = xwd(shot)
if (width, height) != (640, 400):
    sys.exit("the client area is %dx%d, not 640x400" % (width, height))
if what == "help":
    # Light grey glyphs on black in the help's 19 lines of text, nothing below.
    inked = [any(p == 0xAAAAAA for p in row) for row in pixels]
    others = {p for row in pixels for p in row} - {0x000000, 0xAAAAAA}
    lines = [any(inked[r * 16:(r + 1) * 16]) for r in range(25)]
    if others or lines != [True, True, False] + [True] * 14 + [False, True] + [False] * 6:
        sys.exit("not the help screen: lines %s, other colours %s" % (lines, sorted(others)[:4]))
else:
    # The demo has cycled the background: the frame is drawn on the index the
    # screen's corner shows.
    tool = what.split()
    subprocess.run(tool + ["--format", "png", "-o", "face.png"], check=True)
    palette = png_palette("face.png")
    background = [i for i in range(256) if palette[i] == pixels[0][0]]
    if not background:
        sys.exit("the corner's colour %06X is none of the palette's" % pixels[0][0])
    subprocess.run(what.split() + ["--background", str(background[0]), "--format", "png", "-o", "face.png"], check=True)
    _, _, frame = png("face.png")
    wrong = sum(1 for y in range(400) for x in range(640) if pixels[y][x] != frame[y // 2][x // 2])
    if wrong:
        sys.exit("%d of 256000 pixels differ from tumbleton-frame's" % wrong)
PYTHON

# Until the screen shows what is asked, for up to 10 s.
expect_screen() {
    local what=$1 reason=
    for _ in $(seq 50); do
        xwd -silent -id "$window" >shot.xwd 2>/dev/null || true
        if reason=$(python3 decode.py "$what" shot.xwd 2>&1); then
            return 0
        fi
        sleep 0.2
    done
    cp shot.xwd "${SHOT_KEPT:-/dev/null}" 2>/dev/null || true
    fail "$reason"
}

expect_screen help
xdotool key --window "$window" space
sleep 0.5
xdotool key --window "$window" space
sleep 0.5
# Demo off, the view reset, then 64 Up: rot_x 64, the picture face-on.
xdotool key --window "$window" --delay 15 period 0 $(printf 'Up %.0s' $(seq 64))
expect_screen "$frame_tool --rot-x 64"
# Print Screen (Windows sends its key-up alone): the frame as tumbleton-frame
# writes it, byte for byte (face.png, drawn on the screen's background).
xdotool key --window "$window" Print
for _ in $(seq 50); do
    [ -e tumbleton-0001.png ] && break
    sleep 0.1
done
cmp -s tumbleton-0001.png face.png || fail "Print Screen: tumbleton-0001.png is not the frame's PNG ($(cat messages.txt))"
# Alt+Enter: the whole screen, and back to 640 x 400.
window_size() {
    xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'
}
expect_size_after_alt_enter() {
    xdotool key --window "$window" alt+Return
    for _ in $(seq 50); do
        [ "$(window_size)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "Alt+Enter: the window is $(window_size), not $1"
}
expect_size_after_alt_enter 1024x768
expect_size_after_alt_enter 640x400
# The program may be gone before Esc's key-up reaches its window.
xdotool key --window "$window" Escape >/dev/null 2>&1 || true
status=0
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
wait "$program" || status=$?
[ "$status" = 0 ] || fail "Esc: exit status $status"
grep -q "Press any key to continue..." console.txt || fail "the help was not written to the console"

echo "check-window: the help screen, the face-on frame as tumbleton-frame draws it, Print Screen, Alt+Enter, Esc ends it; --version; a message box for a bad option"
