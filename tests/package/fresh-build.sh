#!/usr/bin/env bash
# Builds the Debian package, its own test run included, on a Debian 12 with
# nothing installed but the base system, build-essential and what debian/control's
# Build-Depends names, so that a missing build dependency (a library, or a tool a
# test runs) fails the build; then lintian checks the result.
#
#   tests/package/fresh-build.sh --bare [--cross ARCH] [OUT]   as root, on any Debian 12:
#       bootstraps a bare Debian 12 (debootstrap, minbase) in a scratch folder, builds
#       the package there, and copies the .deb into OUT (default build-bare)
#   tests/package/fresh-build.sh [--cross ARCH] [OUT]          as root, on a fresh
#       machine: builds here (OUT: default build-package/fresh)
#
# --cross ARCH: then, on the same system, `./dev package --arch ARCH` cross-builds
# the package for ARCH (arm64, say) as a user would, and its .deb goes into OUT too.
#
# The bare system gets its packages from the Debian mirror this machine's apt
# sources name (sources.list and sources.list.d/debian.sources), through the
# proxy apt is configured with, if any. TUMBLETON_BARE_CACHE=DIR keeps the
# bootstrapped system in DIR between runs (the packages it installs are not kept).
# DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS=nocheck builds it without the tests
# and without what only they need.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/package/debian-root.sh
. tests/package/debian-root.sh
export DEBIAN_FRONTEND=noninteractive

# The files the package is built from: those git tracks or would track, as
# ./dev package takes them (outside a git checkout, everything but build output).
source_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -
    else
        tar --exclude='./build*' --exclude=./dist --exclude=./obj-* -cf - .
    fi
}

build_here() {
    local out=$1 cross=$2
    apt-get update -q
    apt-get install -y -q --no-install-recommends build-essential dpkg-dev
    apt-get build-dep -y -q --no-install-recommends ${DEB_BUILD_PROFILES:+-P "$DEB_BUILD_PROFILES"} ./
    local work
    work=$(mktemp -d)
    mkdir "$work/tumbleton"
    source_files | tar -C "$work/tumbleton" -xf -
    (cd "$work/tumbleton" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
    apt-get install -y -q --no-install-recommends lintian
    lintian --fail-on error "$work"/tumbleton_*.changes
    mkdir -p "$out"
    cp "$work"/tumbleton_*.deb "$out"/
    if [ -n "$cross" ]; then
        ./dev package --arch "$cross"
        cp dist/tumbleton_*_"$cross".deb "$out"/
    fi
    ls -l "$out"/tumbleton_*.deb
}

# The scratch folder goes only once nothing is mounted in it any more.
remove_bare() {
    local proc=$1/root/proc
    if mountpoint -q "$proc"; then
        umount "$proc" || umount -l "$proc" || true
    fi
    mountpoint -q "$proc" || rm -rf "$1"
}

build_bare() {
    local out=$1 cross=$2
    command -v debootstrap >/dev/null || { echo "fresh-build: debootstrap is not installed" >&2; exit 1; }
    local scratch
    scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/tumbleton-bare.XXXXXX")
    local root=$scratch/root
    # shellcheck disable=SC2064   # the name is fixed now
    trap "remove_bare '$scratch'" EXIT
    local cache=${TUMBLETON_BARE_CACHE:-}
    mkdir "$root"
    if [ -n "$cache" ] && [ -f "$cache/bookworm-minbase.tar" ]; then
        tar -C "$root" -xf "$cache/bookworm-minbase.tar"
    else
        echo "fresh-build: bootstrapping a bare Debian 12 from $(debian_mirror)" >&2
        debootstrap --variant=minbase --include=ca-certificates bookworm "$root" "$(debian_mirror)" \
            >"$scratch/debootstrap.log" 2>&1 || {
            tail -n 30 "$scratch/debootstrap.log" >&2
            echo "fresh-build: debootstrap failed" >&2
            exit 1
        }
        if [ -n "$cache" ]; then
            mkdir -p "$cache" && tar -C "$root" -cf "$cache/bookworm-minbase.tar" .
        fi
    fi
    copy_apt_setup "$root"
    mkdir "$root/src"
    source_files | tar -C "$root/src" -xf -
    mount -t proc proc "$root/proc"
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} \
        ${DEB_BUILD_PROFILES:+DEB_BUILD_PROFILES="$DEB_BUILD_PROFILES"} \
        chroot "$root" /src/tests/package/fresh-build.sh ${cross:+--cross "$cross"} /out </dev/null
    mkdir -p "$out"
    rm -f "$out"/tumbleton_*.deb
    cp "$root"/out/tumbleton_*.deb "$out"/
    echo "fresh-build: built on a bare Debian 12 from Build-Depends alone: $(ls "$out"/tumbleton_*.deb)"
}

bare=
cross=
[ "${1:-}" = --bare ] && { bare=1; shift; }
[ "${1:-}" = --cross ] && { cross=${2:?"fresh-build: --cross needs an architecture"}; shift 2; }
if [ -n "$bare" ]; then
    build_bare "$(realpath -m "${1:-build-bare}")" "$cross"
else
    build_here "$(realpath -m "${1:-build-package/fresh}")" "$cross"
fi
