#!/usr/bin/env bash
# A tumbleton built elsewhere (tumbleton.exe under Wine) runs headless as this
# machine's does: the same recordings (GIF, APNG, raw), console text, messages
# and exit statuses, byte for byte, the help's compile stamp aside; and a run
# ended by Ctrl+C (SIGINT, which Wine hands the program as the console's
# Ctrl+C) leaves no temporary file and keeps the file it would have replaced.
#
#   tests/windows/check-headless.sh REFERENCE COMMAND...
#
# REFERENCE is this machine's tumbleton; COMMAND runs the other one.
set -euo pipefail
reference=$1
shift
command=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0

fail() {
    echo "check-headless: $*" >&2
    failures=$((failures + 1))
}

# The help's "compiled on TIME DATE" is each build's own.
unstamped() {
    sed -E 's/compiled on [0-9:]+ [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4}/compiled on (stamp)/' "$1"
}

# One run of each program with the same arguments, where FILE names each one's
# own recording; their outputs, messages, statuses and recordings must agree.
both() {
    local name=$1 extension=$2
    shift 2
    local status_reference=0 status_other=0
    "$reference" "${@//FILE/reference.$extension}" >reference.out 2>reference.err || status_reference=$?
    "${command[@]}" "${@//FILE/other.$extension}" >other.out 2>other.err || status_other=$?
    [ "$status_reference" = "$status_other" ] || fail "$name: exit status $status_other, not $status_reference"
    cmp -s <(unstamped reference.out) <(unstamped other.out) || fail "$name: a different console text"
    cmp -s reference.err other.err || fail "$name: different messages: $(head -c 300 other.err)"
    if [ -e "reference.$extension" ] || [ -e "other.$extension" ]; then
        cmp -s "reference.$extension" "other.$extension" || fail "$name: a different .$extension recording"
    fi
    rm -f reference.* other.*
}

printf 'x x 64*Up wait:140' >spin.keys
printf 'x x 30*Right 20*Up + + . wait:20 Alt+X' >turns.keys
printf 'x x 64*Up nosuchkey' >bad.keys
for extension in gif apng raw; do
    both "spin.keys into .$extension" "$extension" --platform headless --keys spin.keys --record FILE
done
both "turns.keys into .gif" gif --platform headless --keys turns.keys --record FILE
both "the help screen alone" gif --platform headless
both "a malformed script" gif --platform headless --keys bad.keys --record FILE
both "a missing script" gif --platform headless --keys missing.keys
both "a recording to standard output" gif --platform headless --keys spin.keys --record -
both "--version" gif --version

# Ctrl+C in the middle of a recording over an existing file.
printf 'x x wait:1000000' >long.keys
printf 'old' >long.gif
"${command[@]}" --platform headless --keys long.keys --record long.gif >/dev/null 2>&1 &
running=$!
for _ in $(seq 100); do
    compgen -G 'long.gif.tmp*' >/dev/null && break
    sleep 0.1
done
compgen -G 'long.gif.tmp*' >/dev/null || fail "Ctrl+C: the recording's fresh file never appeared"
kill -INT "$running"
status=0
wait "$running" || status=$?
[ "$status" != 0 ] || fail "Ctrl+C: exit status 0"
# A file deleted while open goes once Wine's server has seen the process end,
# which may be a moment after the process has.
for _ in $(seq 20); do
    compgen -G 'long.gif.tmp*' >/dev/null || break
    sleep 0.1
done
! compgen -G 'long.gif.tmp*' >/dev/null || fail "Ctrl+C left the temporary file $(compgen -G 'long.gif.tmp*')"
[ "$(cat long.gif)" = old ] || fail "Ctrl+C: the old long.gif was not kept"

# --help describes this build, not Linux's: its own window, no terminal, no
# videos, and the settings file under %APPDATA%; --print-config names it too.
"${command[@]}" --help >help.out 2>&1 || fail "--help: exit status $?"
for line in 'Usage: tumbleton [--platform window|headless] [OPTIONS]' \
    '  --platform window     its own Win32 window (Alt+Enter: fullscreen, PrtSc: PNG)' \
    "The window's settings are also read from %APPDATA%\\tumbleton\\tumbleton.conf;"; do
    grep -qxF -- "$line" help.out || fail "--help lacks the line '$line'"
done
! grep -qE 'SDL|terminal|--renderer|\.mp4|XDG' help.out || fail "--help names what this build has not: $(grep -E 'SDL|terminal|--renderer|\.mp4|XDG' help.out)"
# Refusals name this build's platforms.
for refusal in "--platform nosuch|tumbleton: unknown platform 'nosuch': use window or headless" \
    "--graphics blocks|tumbleton: --graphics needs --platform terminal, which is not built into this program"; do
    status=0
    # shellcheck disable=SC2086  # the options are split on purpose
    "${command[@]}" ${refusal%%|*} >refusal.out 2>&1 || status=$?
    [ "$status" -eq 2 ] && [ "$(tr -d '\r' <refusal.out)" = "${refusal#*|}" ] ||
        fail "${refusal%%|*}: status $status, '$(cat refusal.out)'"
done

APPDATA='C:\users\nobody\AppData\Roaming' "${command[@]}" --platform window --print-config >config.out 2>&1 ||
    fail "--print-config: exit status $?"
grep -qxF "# Tumbleton's window settings: %APPDATA%\\tumbleton\\tumbleton.conf" config.out ||
    fail "--print-config does not name %APPDATA%'s file: $(head -n 2 config.out)"

# --save-keys, run to its end, over no file and over an existing one: the
# keys as the Linux build saves them, and no temporary file.
for before in absent present; do
    rm -f saved.keys reference.keys
    [ "$before" = absent ] || { printf 'old' >saved.keys; printf 'old' >reference.keys; }
    status=0
    "$reference" --platform headless --keys spin.keys --save-keys reference.keys >/dev/null 2>&1 ||
        fail "--save-keys (the file $before before): the reference ends with status $?"
    "${command[@]}" --platform headless --keys spin.keys --save-keys saved.keys >/dev/null 2>other.err || status=$?
    [ "$status" = 0 ] || fail "--save-keys (the file $before before): exit status $status: $(head -c 300 other.err)"
    cmp -s reference.keys saved.keys || fail "--save-keys (the file $before before): not the keys Linux saves"
    ! compgen -G 'saved.keys.tmp*' >/dev/null || fail "--save-keys (the file $before before) left $(compgen -G 'saved.keys.tmp*')"
done

# --save-keys ended by Ctrl+C, over no file and over an existing one, once the
# keys are being read: the keys so far under the name, ended by the trailing
# wait up to the frame then (a script the Linux build replays), and no
# temporary file.
# (The face-on picture drawn for 3,000,000 frames takes about a minute, long
# enough without a recording, whose large fresh file Wine's server would only
# delete a moment after the process is gone.)
printf 'x x 64*Up wait:1000000 wait:1000000 wait:1000000' >longer.keys
for before in absent present; do
    rm -f saved.keys
    [ "$before" = absent ] || printf 'old' >saved.keys
    "${command[@]}" --platform headless --keys longer.keys --save-keys saved.keys >/dev/null 2>&1 &
    running=$!
    # Ctrl+C once every key is written: x x, then each Up on a line of its own.
    fresh=
    for _ in $(seq 300); do
        fresh=$(compgen -G 'saved.keys.tmp*') && [ "$(wc -l <"$fresh")" -ge 64 ] && break
        sleep 0.1
    done
    [ -n "$fresh" ] && [ "$(wc -l <"$fresh")" -ge 64 ] ||
        fail "Ctrl+C with --save-keys (the file $before before): the keys' fresh file never filled"
    kill -INT "$running"
    status=0
    wait "$running" || status=$?
    [ "$status" != 0 ] || fail "Ctrl+C with --save-keys (the file $before before): exit status 0"
    ! compgen -G '*.tmp*' >/dev/null || fail "Ctrl+C with --save-keys (the file $before before) left $(compgen -G '*.tmp*')"
    if [ "$(head -n 1 saved.keys 2>/dev/null)" != 'x x' ] || ! tail -n 1 saved.keys | grep -qE '^wait:[0-9]+$'; then
        fail "Ctrl+C with --save-keys (the file $before before): not the keys read: $(head -c 100 saved.keys 2>&1)"
    elif ! "$reference" --platform headless --keys saved.keys >/dev/null 2>reference.err; then
        fail "Ctrl+C with --save-keys (the file $before before): the saved keys do not replay: $(head -c 300 reference.err)"
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "check-headless: $failures failures" >&2
    exit 1
fi
echo "check-headless: the same recordings, console text, messages and statuses; Ctrl+C leaves no temporary file"
