#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, runs the
# installed program, checks the files it brings, and removes it again.
# Needs root (or sudo) and a build in build/ (scripts/test.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/varnex_*_amd64.deb | head -1)
echo "== installing $deb"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq varnex >/dev/null' EXIT

[ "$(command -v varnex)" = /usr/bin/varnex ] || { echo "varnex is not on the PATH as /usr/bin/varnex" >&2; exit 1; }
version=$(varnex --version)
echo "== $version"
[ "$version" = "varnex $(sed -n 's/^project(Varnex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  { echo "unexpected version: $version" >&2; exit 1; }
scratch=$(mktemp -d)
(cd "$scratch" && HOME="$scratch" varnex --batch --demo read save site.ini && test -s site.ini) ||
  { echo "the installed program's batch run failed" >&2; exit 1; }
rm -rf "$scratch"
for f in /usr/lib/udev/rules.d/70-varnex.rules /usr/share/applications/varnex.desktop \
         /usr/share/icons/hicolor/scalable/apps/varnex.svg /usr/share/metainfo/invalid.varnex.Varnex.metainfo.xml \
         /usr/share/man/man1/varnex.1.gz /usr/share/bash-completion/completions/varnex \
         /usr/lib/systemd/user/varnex-check.service /usr/lib/systemd/user/varnex-check.timer \
         /usr/share/mime/packages/varnex.xml; do
  [ -s "$f" ] || { echo "the package lacks $f" >&2; exit 1; }
done
# The units as systemd reads them, the program they start there.
systemd-analyze verify /usr/lib/systemd/user/varnex-check.service /usr/lib/systemd/user/varnex-check.timer ||
  { echo "the check units are not valid" >&2; exit 1; }
MANWIDTH=80 man varnex | grep -q "configure the Talmeno GSM alarm communicator" || { echo "man varnex fails" >&2; exit 1; }
trap - EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq varnex >/dev/null
[ ! -e /usr/bin/varnex ] || { echo "the package left /usr/bin/varnex behind" >&2; exit 1; }
echo "== the package installs, runs and goes again"
