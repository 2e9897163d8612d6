#!/usr/bin/env bash
# The .deb as built: its files, its control fields, lintian's verdict (no errors; warnings are
# shown), and the desktop entry and AppStream file under their validators.
# HALVERN_PACKAGES and HALVERN_APP_ID come from CTest.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(echo "$HALVERN_PACKAGES"/*.deb)
[[ -f $deb ]] || { echo "no .deb in $HALVERN_PACKAGES"; exit 1; }

# shellcheck source=tests/package/checks.sh
source "$here/checks.sh"
field() { dpkg-deb --field "$deb" "$1"; }
contains() { [[ $1 == *"$2"* ]]; }
lacks() { [[ $1 != *"$2"* ]]; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s/APP_ID/$HALVERN_APP_ID/" "$here/expected-files.txt" >"$scratch/expected"

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$scratch/files"
check "it holds exactly the expected files" diff -u "$scratch/expected" "$scratch/files"

check "package name" test "$(field Package)" = service-halvern
check "version" test "$(field Version)" = 0.1.0
check "the Spanish one-line description" \
  test "$(field Description | head -n 1)" = "Gestor visual de servicios de systemd y procesos para Linux"
depends=$(field Depends)
for library in libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libbrotli1; do
  check "Depends names $library (from the shared libraries)" contains "$depends" "$library"
done
check "the tray library is not a dependency" lacks "$depends" appindicator
check "the tray library is recommended" contains "$(field Recommends)" libayatana-appindicator3-1

echo "--- lintian"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v 'running with root privileges'
check "lintian reports no error" test "${PIPESTATUS[0]}" -eq 0

dpkg-deb -x "$deb" "$scratch/root"
check "the desktop entry is valid" \
  desktop-file-validate "$scratch/root/usr/share/applications/$HALVERN_APP_ID.desktop"
check "the AppStream file is valid" \
  appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/$HALVERN_APP_ID.metainfo.xml"
check "the desktop entry's icon is the installed icon's name" \
  grep -qxF "Icon=$HALVERN_APP_ID" "$scratch/root/usr/share/applications/$HALVERN_APP_ID.desktop"

if ((failures)); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
