#!/usr/bin/env bash
# The arm64 package as a Raspberry Pi or another arm64 machine with Debian 12 gets
# it: apt installs it into an arm64 Debian 12 (debootstrap, minbase, from the
# Debian mirror apt's sources name here), and there, under qemu-user:
#   - tumbleton --version and tumbleton-frame --version print the version;
#   - man -w finds both manual pages where the package puts them;
#   - tumbleton-frame draws the golden frames (tests/tools/golden-frames.sh);
#   - a headless run prints, and records as GIF and as raw frames, byte for byte
#     what the x86-64 package's tumbleton does here.
#
#   tests/package/check-arm64.sh ARM64_DEB AMD64_DEB     (as root)
#
# The arm64 programs run through binfmt_misc: this machine's, where it runs them
# already in a chroot (qemu-user-static registered by systemd-binfmt, say), or
# else one of the check's own in a user namespace (Linux 6.7 and later), where
# qemu-aarch64-static is registered as qemu-user-static's binfmt.d file says; in
# a chroot, which is given no user namespace, this machine's binfmt_misc under a
# name of the check's own, for the check's length. Nothing stays mounted or
# registered afterwards.
# TUMBLETON_ARM64_CACHE=DIR keeps the bootstrapped system in DIR between runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/package/debian-root.sh
. "$here/debian-root.sh"
[ $# -eq 2 ] || { echo "usage: tests/package/check-arm64.sh ARM64_DEB AMD64_DEB" >&2; exit 2; }
deb=$(realpath "$1")
reference_deb=$(realpath "$2")
version=$(sed -n '1s/^tumbleton (\([^-)]*\).*/\1/p' "$here/../../debian/changelog")
QEMU_BINFMT=/usr/lib/binfmt.d/qemu-aarch64.conf

scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/tumbleton-arm64.XXXXXX")
BINFMT=/proc/sys/fs/binfmt_misc
registered=
mounted_binfmt=
root_proc=
finish() {
    [ -z "$root_proc" ] || umount "$root_proc" 2>/dev/null || true   # the second stage may have unmounted it
    [ -z "$registered" ] || echo -1 >"$registered" || true
    [ -z "$mounted_binfmt" ] || umount "$BINFMT" || true
    rm -rf "$scratch"
}
trap finish EXIT
root=$scratch/root
failures=0
fail() {
    echo "check-arm64: FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs "$@" in the arm64 system, with a /proc of its own, in mount and PID
# namespaces that end with it (and so does anything mounted there). With
# own_binfmt set, also in a user namespace where every user and group is itself,
# with a binfmt_misc of its own.
own_binfmt=
# shellcheck disable=SC2016,SC2089,SC2090   # a script, run by bash -c inside
INSIDE='root=$1; shift
if [ -n "$REGISTER" ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || {
        echo "check-arm64: this kernel gives no binfmt_misc of its own to a user namespace:" \
             "register qemu-user-static for arm64 (systemd-binfmt) and run again" >&2; exit 1; }
    grep -v "^#" "$REGISTER" >/proc/sys/fs/binfmt_misc/register
fi
[ -L "$root/proc" ] || mount -t proc proc "$root/proc"
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"'
in_root() {
    if [ -n "$registered" ]; then
        # In a chroot no namespace can be made: the root's /proc is mounted once,
        # and unmounted when the check ends.
        if [ -z "$root_proc" ]; then
            mount -t proc proc "$root/proc" && root_proc=$root/proc
        fi
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive "$@"
        return
    fi
    if [ -z "$own_binfmt" ]; then
        REGISTER='' unshare --mount --pid --fork --kill-child -- bash -c "$INSIDE" bash "$root" "$@"
        return
    fi
    # The ids are mapped from here once the namespace exists; the command waits for that.
    local go=$scratch/go
    rm -f "$go" && mkfifo "$go"
    # shellcheck disable=SC2016   # expanded by that bash
    REGISTER=$QEMU_BINFMT unshare --user --mount --pid --fork --kill-child -- \
        bash -c 'read -r _ <"$0" && shift && eval "$INSIDE"' "$go" bash "$root" "$@" &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null &&
        [ "$(readlink "/proc/$pid/ns/user")" = "$(readlink /proc/self/ns/user)" ]; do
        sleep 0.02
    done
    if ! { echo '0 0 4294967295' >"/proc/$pid/uid_map" && echo '0 0 4294967295' >"/proc/$pid/gid_map"; }; then
        echo "check-arm64: cannot map the user namespace's ids" >&2
        kill "$pid" 2>/dev/null || true
    fi
    # Opened for reading too, so that it never waits for a reader that is gone.
    echo go 1<>"$go"
    wait "$pid"
}
# shellcheck disable=SC2090
export INSIDE

# The arm64 Debian 12: unpacked here (debootstrap's first stage), then configured
# by its own programs under qemu (the second stage).
mkdir "$root"
cache=${TUMBLETON_ARM64_CACHE:-}
if [ -n "$cache" ] && [ -f "$cache/bookworm-arm64-minbase.tar" ]; then
    tar -C "$root" -xf "$cache/bookworm-arm64-minbase.tar"
else
    echo "check-arm64: bootstrapping an arm64 Debian 12 from $(debian_mirror)" >&2
    debootstrap --arch=arm64 --foreign --variant=minbase bookworm "$root" "$(debian_mirror)" \
        >"$scratch/debootstrap.log" 2>&1 || { tail -n 30 "$scratch/debootstrap.log" >&2; exit 1; }
fi
if ! chroot "$root" /bin/true 2>/dev/null; then
    [ -f "$QEMU_BINFMT" ] || { echo "check-arm64: $QEMU_BINFMT is missing (package qemu-user-static)" >&2; exit 1; }
    own_binfmt=1
    # A chroot is given no user namespace: there qemu is registered with this
    # machine's binfmt_misc for as long as the check runs, under a name of its own.
    if ! unshare --user true 2>/dev/null; then
        if [ ! -e "$BINFMT/register" ]; then
            mount -t binfmt_misc binfmt_misc "$BINFMT" && mounted_binfmt=1
        fi
        grep -v '^#' "$QEMU_BINFMT" | sed 's/^:[^:]*:/:tumbleton-check-aarch64:/' >"$BINFMT/register"
        registered=$BINFMT/tumbleton-check-aarch64
        own_binfmt=
    fi
fi
if [ -d "$root/debootstrap" ]; then
    # No device can be made in a user namespace: debootstrap is told it runs in a
    # container, where it does without (the first stage made them, as root here).
    in_root /usr/bin/env container=lxc /debootstrap/debootstrap --second-stage \
        >>"$scratch/debootstrap.log" 2>&1 || { tail -n 30 "$scratch/debootstrap.log" >&2; exit 1; }
    if [ -n "$cache" ]; then
        mkdir -p "$cache" && tar -C "$root" -cf "$cache/bookworm-arm64-minbase.tar" .
    fi
fi

# apt installs the package with what it depends on, and man-db for man -w (its
# index is not needed for that, and takes long to make under qemu).
copy_apt_setup "$root"
cp "$deb" "$root/tmp/"
# shellcheck disable=SC2016   # expanded by that sh
in_root sh -c 'echo "man-db man-db/auto-update boolean false" | debconf-set-selections &&
    apt-get update -q && apt-get install -y -q --no-install-recommends man-db "/tmp/$1"' \
    sh "$(basename "$deb")" >"$scratch/apt.log" 2>&1 || { tail -n 30 "$scratch/apt.log" >&2; exit 1; }

# The x86-64 package's programs, unpacked and run here, give the reference.
dpkg-deb -x "$reference_deb" "$scratch/amd64"
mkdir "$scratch/reference" "$root/tmp/check"
echo 'x x 64*Up 20*Right wait:20' | tee "$scratch/reference/spin.keys" >"$root/tmp/check/spin.keys"
HEADLESS='tumbleton --platform headless --keys spin.keys --record spin.gif >console.txt 2>&1 &&
    tumbleton --platform headless --keys spin.keys --record spin.raw >/dev/null 2>&1'
(cd "$scratch/reference" &&
    env -i PATH="$scratch/amd64/usr/games:/usr/bin:/bin" HOME="$scratch/reference" sh -c "$HEADLESS") ||
    fail "the x86-64 tumbleton's headless runs exit with $?"
in_root sh -c "cd /tmp/check && $HEADLESS" || fail "the arm64 tumbleton's headless runs exit with $?"
for file in console.txt spin.gif spin.raw; do
    cmp -s "$scratch/reference/$file" "$root/tmp/check/$file" ||
        fail "the arm64 headless run's $file differs from the x86-64 one's" \
             "($(wc -c <"$root/tmp/check/$file" 2>/dev/null || echo no) bytes; x86-64 $(wc -c <"$scratch/reference/$file"))"
done
[ "$(head -c 6 "$root/tmp/check/spin.gif")" = GIF89a ] || fail "the headless run recorded no GIF"
grep -q 'Press any key' "$root/tmp/check/console.txt" || fail "the headless run printed no help screen"

for program in tumbleton tumbleton-frame; do
    out=$(in_root "$program" --version) || fail "$program --version exits with $?"
    [ "$out" = "$program $version" ] || fail "$program --version prints '$out'"
done
for page in "6 tumbleton" "1 tumbleton-frame"; do
    # shellcheck disable=SC2086   # a section and a name
    set -- $page
    found=$(in_root man -w "$2" 2>&1) || true
    [ "$found" = "/usr/share/man/man$1/$2.$1.gz" ] || fail "man -w $2 gives '$found'"
done
# ELF's machine field: 183, AArch64.
for program in tumbleton tumbleton-frame; do
    [ "$(od -An -tu2 -j18 -N2 "$root/usr/games/$program" | tr -d ' ')" = 183 ] ||
        fail "usr/games/$program is no arm64 program"
done

# The frames, with the arm64 system's own libraries: qemu looks for every file
# there first (-L).
"$here/../tools/golden-frames.sh" --same-as "$scratch/amd64/usr/games/tumbleton-frame" \
    qemu-aarch64 -L "$root" "$root/usr/games/tumbleton-frame" || fail "the arm64 tumbleton-frame's frames"

if [ "$failures" -gt 0 ]; then
    echo "check-arm64: $failures check(s) failed on $(basename "$deb")" >&2
    exit 1
fi
echo "check-arm64: $(basename "$deb") installs on an arm64 Debian 12 and runs there under qemu as the x86-64 package does"
