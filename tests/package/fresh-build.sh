#!/usr/bin/env bash
# Builds the Debian package on a bare Debian 12 with nothing installed but what
# debian/control's Build-Depends names (and the tools that read it), so a missing
# build dependency fails the build; then lintian checks the result.
#
#   tests/package/fresh-build.sh      as root, in a clean checkout on a fresh machine
#
# DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS=nocheck builds it without the tests
# and without GoogleTest installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends build-essential dpkg-dev
apt-get build-dep -y -q --no-install-recommends ${DEB_BUILD_PROFILES:+-P "$DEB_BUILD_PROFILES"} ./
work=$(mktemp -d)
mkdir "$work/tumbleton"
git ls-files -z | tar --null -T - -cf - | tar -C "$work/tumbleton" -xf -
(cd "$work/tumbleton" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
apt-get install -y -q --no-install-recommends lintian
lintian --fail-on error "$work"/tumbleton_*.changes
ls -l "$work"/tumbleton_*.deb
