#!/usr/bin/env bash
# The Debian package as a user gets it: ./dev package builds it from a clean copy
# of the tree (lintian must find no error), then it is unpacked into a scratch
# root and checked there, far from the source tree:
#   - every file where the FHS puts it, and nothing else;
#   - man finds both pages, and they format without a warning;
#   - --version prints the version, -h is --help, both exit 0;
#   - the desktop entry and the metainfo validate;
#   - the installed tumbleton records a GIF in an empty directory.
#
#   tests/package/check-package.sh [DEB]    (default: build it with ./dev package)
#
# DEB_BUILD_OPTIONS=nocheck skips the package's own test run (./dev test has run
# the whole suite already).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n '1s/^tumbleton (\([^-)]*\).*/\1/p' "$root/debian/changelog")

if [ $# -gt 0 ]; then
    deb=$(realpath "$1")
else
    "$root/dev" package
    deb=$(ls "$root"/dist/tumbleton_"$version"-*_*.deb)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "check-package: FAILED: $*" >&2
    failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$scratch/root"
fs=$scratch/root
app=org.tumbleton.Tumbleton

# What the package holds, and nothing else: the programs in /usr/games (a game's
# place in Debian), the video encoder module in the package's private folder,
# data under /usr/share.
expected="usr/games/tumbleton
usr/games/tumbleton-frame
usr/lib/tumbleton/tumbleton-video.so
usr/share/applications/$app.desktop
usr/share/doc/tumbleton/README.md.gz
usr/share/doc/tumbleton/changelog.Debian.gz
usr/share/doc/tumbleton/copyright"
for size in 16 32 48 64 128 256; do
    expected+=$'\n'"usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
done
expected+="
usr/share/icons/hicolor/scalable/apps/$app.svg
usr/share/lintian/overrides/tumbleton
usr/share/man/man1/tumbleton-frame.1.gz
usr/share/man/man6/tumbleton.6.gz
usr/share/metainfo/$app.metainfo.xml"
actual=$(cd "$fs" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    fail "the package's files differ from those expected:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi
for program in tumbleton tumbleton-frame; do
    [ -x "$fs/usr/games/$program" ] || fail "usr/games/$program is not executable"
done
for size in 16 32 48 64 128 256; do
    icon="$fs/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
    # The PNG signature, then IHDR's width and height, big-endian.
    header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
    [ ${#header} -eq 48 ] && [ "${header:0:16}" = 89504e470d0a1a0a ] && [ $((16#${header:32:8})) -eq "$size" ] &&
        [ $((16#${header:40:8})) -eq "$size" ] || fail "$icon is not a $size x $size PNG"
done

# The manual pages, as man finds them in the scratch root.
for page in "6 tumbleton" "1 tumbleton-frame"; do
    set -- $page
    found=$(MANPATH="$fs/usr/share/man" man -w "$2" 2>/dev/null || true)
    [ "$found" = "$fs/usr/share/man/man$1/$2.$1.gz" ] || fail "man -w $2 gives '$found'"
    warnings=$(MANPATH="$fs/usr/share/man" MANWIDTH=80 man --warnings "$1" "$2" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "man $1 $2 warns: $warnings"
done

desktop=$fs/usr/share/applications/$app.desktop
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx 'Exec=tumbleton --platform window' "$desktop" || fail "the desktop entry does not start tumbleton --platform window"
# SDL names the window's class after the executable, which the menu matches it by.
grep -qx 'StartupWMClass=tumbleton' "$desktop" || fail "the desktop entry's StartupWMClass is not tumbleton"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$fs/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon '$icon' is not installed"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$fs/usr/share/metainfo/$app.metainfo.xml" ||
    fail "the metainfo does not launch $app.desktop"
appstreamcli validate --no-net "$fs/usr/share/metainfo/$app.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log" >&2; fail "the metainfo does not validate"; }

# The programs, run from an empty directory with the source tree out of sight.
empty=$scratch/empty
mkdir "$empty"
run() {   # run PROGRAM ARGS...: in the empty directory, with a bare environment
    (cd "$empty" && env -i PATH=/usr/bin:/bin HOME="$empty" "$fs/usr/games/$@")
}
for program in tumbleton tumbleton-frame; do
    out=$(run "$program" --version) || fail "$program --version exits with $?"
    grep -q "^$program $version\$" <<<"$out" || fail "$program --version prints '$out'"
    help=$(run "$program" --help) || fail "$program --help exits with $?"
    short=$(run "$program" -h) || fail "$program -h exits with $?"
    [ -n "$help" ] && [ "$short" = "$help" ] || fail "$program -h does not print what --help prints"
done

# Every option --help lists is in the program's manual page.
for page in "6 tumbleton" "1 tumbleton-frame"; do
    set -- $page
    text=$(zcat "$fs/usr/share/man/man$1/$2.$1.gz" | sed 's/\\-/-/g; s/\\f[BIRP]//g')
    options=$(run "$2" --help | grep -oE -- '(^|[] ,[|])--?[a-z][a-z-]*' | sed 's/^[] ,[|]*//' | sort -u)
    [ -n "$options" ] || fail "$2 --help lists no options"
    for option in $options; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || fail "$2($1) does not describe $option"
    done
done

echo 'x x 64*Up wait:20' >"$scratch/spin.keys"
if run tumbleton --platform headless --keys "$scratch/spin.keys" --record spin.gif >"$scratch/headless.out" 2>&1; then
    head -c 6 "$empty/spin.gif" 2>/dev/null | grep -q '^GIF89a$' || fail "the headless run left no GIF in an empty directory"
    grep -q 'Press any key' "$scratch/headless.out" || fail "the headless run printed no help screen"
else
    fail "the headless run exits with $?: $(head -n 3 "$scratch/headless.out")"
fi
ls "$empty" | grep -qvx 'spin.gif' && fail "the headless run left more than its GIF: $(ls "$empty")"
rm -f "$empty/spin.gif"

# A video: the program finds its encoder module where the package put it, and
# the package depends on what the module needs.
if run tumbleton --platform headless --keys "$scratch/spin.keys" --record spin.mp4 >"$scratch/video.out" 2>&1; then
    [ "$(head -c 8 "$empty/spin.mp4" 2>/dev/null | tail -c 4)" = ftyp ] || fail "the headless run left no MP4"
else
    fail "the video run exits with $?: $(grep tumbleton: "$scratch/video.out")"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libavcodec' || fail "the package does not depend on libavcodec: $(dpkg-deb -f "$deb" Depends)"

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures check(s) failed on $(basename "$deb")" >&2
    exit 1
fi
echo "check-package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) installs and runs as it should"
