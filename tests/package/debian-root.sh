# shellcheck shell=bash
# Sourced by the scripts that make a Debian 12 system in a folder (debootstrap)
# and install into it: where its packages come from.

# The Debian mirror apt reads here.
debian_mirror() {
    local mirror=
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list | head -n 1)
    fi
    echo "${mirror:-http://deb.debian.org/debian}"
}

# apt in the system at ROOT reads Debian's sources as apt here does, through the
# same proxy, and names are looked up as here.
copy_apt_setup() {
    local root=$1
    rm -f "$root/etc/apt/sources.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources; do
        [ -f "$f" ] && cp "$f" "$root$f"
    done
    [ -f "$root/etc/apt/sources.list" ] || [ -f "$root/etc/apt/sources.list.d/debian.sources" ] ||
        echo "deb $(debian_mirror) bookworm main" >"$root/etc/apt/sources.list"
    for f in /etc/apt/apt.conf.d/*; do
        if [ -f "$f" ] && grep -qi 'proxy' "$f"; then cp "$f" "$root$f"; fi
    done
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}
