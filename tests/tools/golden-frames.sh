#!/usr/bin/env bash
# A tumbleton-frame built or installed elsewhere (cross-built for Windows, an
# arm64 package) draws the golden frames: each view of golden_frames_test.cpp,
# asked for with tumbleton-frame's options, gives the checksum golden_frames.txt
# pins for it. With --same-as REFERENCE, it must also give the very bytes this
# machine's tumbleton-frame gives, in every format and for a frame from --ops.
#
#   tests/tools/golden-frames.sh [--same-as REFERENCE] COMMAND...
#
# COMMAND runs the tool (wine tumbleton-frame.exe, say); its output goes to
# standard output, so that standard output is checked too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
golden=$here/../core/golden_frames.txt
reference=
if [ "${1:-}" = --same-as ]; then
    reference=$2
    shift 2
fi

# golden_frames_test.cpp's views, on background 1.
views="face_on         --rot-x 64
face_on_outline        --rot-x 64 --outline
tilted                 --rot-x 40 --rot-y 20 --rot-z 10 --move-x 5 --move-y -3
tilted_outline         --rot-x 40 --rot-y 20 --rot-z 10 --move-x 5 --move-y -3 --outline
near_the_camera        --rot-x 63 --rot-y 244 --rot-z 188 --scale 0x1.95287ep+8 --move-x -138 --move-y 179
spun_and_moved         --rot-x 17 --rot-y 200 --rot-z 33 --scale 3.5 --move-x -20 --move-y 10
offsets_near_2_23      --rot-x 40 --rot-y 20 --rot-z 10 --move-x 8388607 --move-y -8388607"

fnv1a() {   # the FNV-1a checksum (64 bits) of a file, in hexadecimal
    python3 -c 'import sys
h = 0xcbf29ce484222325
for b in open(sys.argv[1], "rb").read():
    h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
print("%016x" % h)' "$1"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
while read -r name options; do
    # shellcheck disable=SC2086   # the options are words
    "$@" $options --background 1 >"$scratch/frame" || { echo "golden-frames: $name: exit status $?" >&2; failures=$((failures + 1)); continue; }
    expected=$(awk -v name="$name" '$1 == name {print $2}' "$golden")
    actual=$(fnv1a "$scratch/frame")
    if [ "$actual" != "$expected" ]; then
        echo "golden-frames: $name: checksum $actual, expected $expected ($(wc -c <"$scratch/frame") bytes)" >&2
        failures=$((failures + 1))
    fi
done <<<"$views"

if [ -n "$reference" ]; then
    # Byte 10 in every row, a 13 before a line break in --ops, and text: what a
    # text-mode stream would change. Standard output and the exit status must be
    # the same (standard error is the console's, whose line breaks may differ).
    printf 'span 0 10 5 10\r\nline 0 0 319 199 13\n' >"$scratch/ops"
    cases=("--rot-x 64 --background 10" "--rot-x 40 --rot-y 20 --format points" "--print-picture"
           "--ops $scratch/ops --background 10" "--ops - --background 13" "--help" "--rot-x 300")
    for options in "${cases[@]}"; do
        status=0
        # shellcheck disable=SC2086   # the options are words
        "$reference" $options <"$scratch/ops" >"$scratch/reference.out" 2>/dev/null || status=$?
        tool_status=0
        # shellcheck disable=SC2086
        "$@" $options <"$scratch/ops" >"$scratch/tool.out" 2>/dev/null || tool_status=$?
        if [ "$status" != "$tool_status" ] || ! cmp -s "$scratch/reference.out" "$scratch/tool.out"; then
            echo "golden-frames: tumbleton-frame $options: exit status $tool_status, $(wc -c <"$scratch/tool.out") bytes;" \
                 "$reference: $status, $(wc -c <"$scratch/reference.out") bytes" >&2
            failures=$((failures + 1))
        fi
    done
    # A file written twice is replaced the second time, and nothing is left beside it.
    mkdir "$scratch/out"
    if ! { "$@" --rot-x 3 -o "$scratch/out/frame.raw" && "$@" --rot-x 64 --background 10 -o "$scratch/out/frame.raw"; }; then
        echo "golden-frames: -o FILE failed" >&2
        failures=$((failures + 1))
    fi
    if ! "$reference" --rot-x 64 --background 10 | cmp -s - "$scratch/out/frame.raw" ||
        [ "$(ls "$scratch/out")" != frame.raw ]; then
        echo "golden-frames: a frame written over another is not the reference's alone: $(ls "$scratch/out")" >&2
        failures=$((failures + 1))
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "golden-frames: $failures check(s) failed for $*" >&2
    exit 1
fi
echo "golden-frames: $* draws the golden frames${reference:+, byte for byte as $reference does}"
